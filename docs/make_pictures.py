#!/usr/bin/env python3
"""Draws the pictures of the README and docs/performance.md from the programs' own output and
the bench's JSON.

    docs/make_pictures.py example                 writes examples/blobs.txt
    docs/make_pictures.py maps BUILD_DIR          docs/label-maps.png, from both programs
    docs/make_pictures.py chart BENCH_JSON        docs/labeling-bench.png

BENCH_JSON comes from `labeling_bench --benchmark_filter='^(labeling|opencv)'
--benchmark_repetitions=5 --benchmark_format=json`. Needs Debian's python3-matplotlib.
"""

import pathlib
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

top = pathlib.Path(__file__).resolve().parent.parent
example = top / "examples" / "blobs.txt"


def write_example(side=64, seed=7):
    """Blobs of irregular shape: white noise smoothed by a Gaussian, thresholded."""
    noise = numpy.random.default_rng(seed).standard_normal((side, side))
    frequencies = numpy.fft.fftfreq(side)
    squared = frequencies[:, None] ** 2 + frequencies[None, :] ** 2
    smooth = numpy.fft.ifft2(numpy.fft.fft2(noise) * numpy.exp(-squared * 2 * (numpy.pi * 2.2) ** 2))
    cells = (smooth.real > 0.25 * smooth.real.std()).astype(int)
    example.write_text("".join(",".join(map(str, row)) + "\n" for row in cells))


def label_map(program):
    """Runs a program on the example and returns its map and its count line."""
    output = subprocess.run([str(program)], input=f"{example}\n", capture_output=True,
                            text=True, check=True).stdout
    lines = output.split("\n")
    heading = next(i for i, line in enumerate(lines) if line.endswith("Pass:"))
    rows = []
    for line in lines[heading + 1:]:
        if not line.strip():
            break
        rows.append([int(cell) for cell in line.split()])
    count = next((line for line in lines if line.endswith("objects found.")), None)
    return numpy.array(rows), count


def colours_for(labels):
    """One colour a label, neighbouring labels far apart on the wheel; background white."""
    largest = int(labels.max())
    wheel = plt.get_cmap("hsv")
    order = numpy.random.default_rng(1).permutation(largest)
    colours = numpy.ones((largest + 1, 3))
    for label in range(1, largest + 1):
        hue = order[label - 1] / largest
        shade = 0.55 + 0.45 * ((label * 7) % 3) / 2
        colours[label] = numpy.array(wheel(hue)[:3]) * shade
    return colours[labels]


def draw_maps(build):
    final, count = label_map(pathlib.Path(build) / "blobcount")
    first, _ = label_map(pathlib.Path(build) / "blobcount-firstpass")
    figure, (left, right) = plt.subplots(1, 2, figsize=(10, 5.6), layout="constrained")
    for axes, labels, title in (
        (left, first, f"First pass: {len(numpy.unique(first[first > 0]))} provisional labels"),
        (right, final, f"Second pass: {count}"),
    ):
        axes.imshow(colours_for(labels), interpolation="nearest")
        axes.set_title(title)
        axes.set_xticks([])
        axes.set_yticks([])
    figure.suptitle("examples/blobs.txt, one colour per label")
    figure.savefig(top / "docs" / "label-maps.png", dpi=80)


def draw_chart(bench_json):
    import json

    medians = {}
    for run in json.loads(pathlib.Path(bench_json).read_text())["benchmarks"]:
        if run.get("aggregate_name", "median") == "median" and "per_cell" in run:
            kind, family, side = run["run_name"].split("/")
            if side.isdigit():  # the square images; the chart leaves out those sized 1500x6000
                medians[(kind, family, int(side))] = run["per_cell"] * 1e9  # seconds in the JSON
    families = sorted({family for _, family, _ in medians},
                      key=lambda name: [k for _, k, _ in medians].index(name))
    kinds = [("labeling", "blobcount"), ("opencvWu", "OpenCV CCL_WU"),
             ("opencvSpaghetti", "OpenCV CCL_SPAGHETTI")]
    sides = sorted({side for _, _, side in medians})
    figure, panels = plt.subplots(len(sides), 1, figsize=(10, 3.2 * len(sides)), sharex=True)
    width = 0.8 / len(kinds)
    for axes, side in zip(numpy.atleast_1d(panels), sides):
        for index, (kind, label) in enumerate(kinds):
            values = [medians.get((kind, family, side), 0) for family in families]
            axes.bar(numpy.arange(len(families)) + (index - 1) * width, values, width, label=label)
        axes.set_ylabel("ns per cell")
        axes.set_title(f"Labelling {side}\u00b2 cells, one thread (median)")
        axes.legend(fontsize="small")
    axes.set_xticks(numpy.arange(len(families)), families, rotation=20)
    figure.tight_layout()
    figure.savefig(top / "docs" / "labeling-bench.png", dpi=80)


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "example":
        write_example()
    elif len(sys.argv) == 3 and sys.argv[1] == "maps":
        draw_maps(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "chart":
        draw_chart(sys.argv[2])
    else:
        sys.exit(__doc__)
