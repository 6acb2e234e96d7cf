#!/usr/bin/python3
"""Image files made from pictures beyond scikit-image's set, to hold a trick on more than the
bench's usual pictures: a page of text rendered at the full size and thresholded, a photograph
(matplotlib's sample of Grace Hopper) and a topographic map of contour bands (matplotlib's
sample elevation model of the Jacksboro fault), both resized smoothly before the threshold, so
their edges are drawn at the full size rather than repeated pixels. Debian's python3-matplotlib
and python3-skimage.

    bench/more_pictures.py DIR [SIZE...]      (default sizes 2048 4096)

Writes DIR/NAME-SIZE.txt as bench/real_pictures.py does; the bench reads them from there with
--pictures=DIR.
"""

import matplotlib

matplotlib.use("Agg")
import matplotlib.cbook  # noqa: E402
import matplotlib.pyplot as pyplot  # noqa: E402
import numpy  # noqa: E402
from skimage import color, filters, transform  # noqa: E402

from real_pictures import write_pictures  # noqa: E402

WORDS = ("the objects of a binary image are its maximal sets of foreground cells joined through "
         "shared sides and cells that touch only at a corner belong to different objects").split()


def rendered_page(size):
    """Lines of 9-point text on a white page, the ink as foreground."""
    random = numpy.random.default_rng(7)
    figure = pyplot.figure(figsize=(size / 100, size / 100), dpi=100)
    lines = size // 14
    for line in range(lines):
        text = " ".join(random.choice(WORDS, size // 40))
        figure.text(0.01, 1 - (line + 1) / (lines + 1), text, fontsize=9, family="DejaVu Sans")
    figure.canvas.draw()
    pixels = numpy.asarray(figure.canvas.buffer_rgba())[:size, :size, 0]
    pyplot.close(figure)
    return pixels < 128


def photograph(size):
    """The dark side of Otsu's threshold, as ink on paper would be."""
    with matplotlib.cbook.get_sample_data("grace_hopper.jpg") as file:
        gray = color.rgb2gray(pyplot.imread(file))
    gray = transform.resize(gray, (size, size), order=1, anti_aliasing=False)
    return gray < filters.threshold_otsu(gray)


def contour_map(size):
    """Every other one of 24 bands of elevation, as the rings of a topographic map."""
    path = matplotlib.cbook.get_sample_data("jacksboro_fault_dem.npz", asfileobj=False)
    elevation = numpy.load(path)["elevation"].astype(float)
    elevation = transform.resize(elevation, (size, size), order=1, anti_aliasing=False)
    band = (elevation.max() - elevation.min()) / 24
    return (numpy.floor((elevation - elevation.min()) / band) % 2) == 1


PICTURES = [("rendered", rendered_page), ("photo", photograph), ("map", contour_map)]


def main():
    write_pictures(PICTURES, __doc__)


if __name__ == "__main__":
    main()
