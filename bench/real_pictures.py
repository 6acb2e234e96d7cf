#!/usr/bin/python3
"""Image files made from pictures the project did not make: scikit-image's bundled data
(Debian's python3-skimage), thresholded at Otsu's level and then tiled, to keep their fine
detail (a document page, text, coins, blobs), or scaled up by repeating pixels, to keep their
large shapes (the camera man, a horse).

    bench/real_pictures.py DIR [SIZE...]      (default sizes 2048 4096)

Writes DIR/NAME-SIZE.txt, SIZE rows of SIZE cells each, for every picture below; the bench
(labeling_bench, compare.sh) reads them from there. Nothing large is kept in the repository.
"""

import os
import sys

import numpy
from skimage import data, filters

# name, how it grows to the size, and its foreground: the ink of a page, the bright coins.
PICTURES = [
    ("page", "tile", lambda image: image < filters.threshold_otsu(image), data.page),
    ("text", "tile", lambda image: image < filters.threshold_otsu(image), data.text),
    ("coins", "tile", lambda image: image > filters.threshold_otsu(image), data.coins),
    ("blobs", "tile", lambda image: image,
     lambda: data.binary_blobs(length=512, blob_size_fraction=0.05, seed=1)),
    ("camera", "scale", lambda image: image < filters.threshold_otsu(image), data.camera),
    ("horse", "scale", lambda image: ~image, data.horse),
]


def grown(cells, how, size):
    if how == "tile":
        rows, columns = cells.shape
        reps = (-(-size // rows), -(-size // columns))
        return numpy.tile(cells, reps)[:size, :size]
    rows = numpy.arange(size) * cells.shape[0] // size
    columns = numpy.arange(size) * cells.shape[1] // size
    return cells[numpy.ix_(rows, columns)]


def write_image(cells, path):
    """One line per row, cells "0" or "1" separated by commas."""
    text = numpy.full((cells.shape[0], 2 * cells.shape[1]), ord(","), dtype=numpy.uint8)
    text[:, 0::2] = ord("0") + cells.astype(numpy.uint8)
    text[:, -1] = ord("\n")
    text.tofile(path)


def write_pictures(makers, usage):
    """DIR/NAME-SIZE.txt for each (name, make) of `makers`, make(size) giving the cells, for
    the folder and the sizes of the command line."""
    if len(sys.argv) < 2:
        sys.exit(usage)
    folder = sys.argv[1]
    sizes = [int(size) for size in sys.argv[2:]] or [2048, 4096]
    os.makedirs(folder, exist_ok=True)
    for name, make in makers:
        for size in sizes:
            image = make(size)
            write_image(image, os.path.join(folder, "%s-%d.txt" % (name, size)))
            print("%s-%d: %.2f foreground" % (name, size, image.mean()))


def main():
    def maker(how, foreground, load):
        return lambda size: grown(foreground(load()), how, size)

    write_pictures([(name, maker(how, foreground, load))
                    for name, how, foreground, load in PICTURES], __doc__)


if __name__ == "__main__":
    main()
