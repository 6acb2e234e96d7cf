#!/usr/bin/env python3
"""Each operation's time over its floor, per image, from labeling_bench.

    bench/ratios.py [--bench PATH] [--repetitions N] [--core N] [--filter REGEX] [BENCH_FLAG...]
    bench/ratios.py --json FILE...

Without --json it runs the bench once per image (family and size), pinned to one core, with the
repetitions of the operations and their floors interleaved at random, and takes medians. One
process per image keeps the image prepared once: interleaving across images would make the
bench build every image again for nearly every run. Flags it does not know, such as
--benchmark_min_time=0.2 or --pictures=DIR (the real pictures of bench/real_pictures.py), go
to the bench. With --json it reads results saved with
--benchmark_format=json (or --benchmark_out) instead; repetitions there give medians too.

A ratio above its target is marked with "!". Families named noise-* (and other-noise-*) are held
to the noise targets, all others to the structured ones.
"""

import argparse
import json
import re
import statistics
import subprocess
import sys
from collections import defaultdict

# Each ratio: the operation, the floors it is held against (their times add up), and its
# targets on structured images and on noise.
RATIOS = [
    ("printImage", ["floorCopyText"], 2.5, 3.5),
    ("countObjects", ["floorRead"], 1.5, 2.0),
    ("firstPass", ["floorReadWrite"], 2.0, 4.0),
    ("secondPass", ["floorRead", "floorReadWrite"], 1.3, 3.0),
]

NEEDED = sorted({name for operation, floors, _, _ in RATIOS for name in [operation, *floors]})

TO_NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def is_noise(family):
    return "noise" in family


def images_in(bench, flags):
    """Family and size of every image the bench knows, in its own order."""
    pictures = [flag for flag in flags if flag.startswith("--pictures=")]
    listed = subprocess.run([bench, "--benchmark_list_tests=true", *pictures], check=True,
                            capture_output=True, text=True).stdout.split()
    images = []
    for name in listed:
        operation, family, size = name.split("/")
        if operation == "floorRead" and (family, size) not in images:
            images.append((family, size))
    return images


def run_image(bench, family, size, repetitions, core, flags):
    """The bench's results on one image, or None when it fails (its error goes to stderr)."""
    # The bench's regular expressions are POSIX ones, which take no escaped "-".
    literal = lambda text: text.replace(".", "[.]")
    pattern = "^(%s)/%s/%s$" % ("|".join(NEEDED), literal(family), literal(size))
    command = ["taskset", "-c", str(core), bench, "--benchmark_filter=" + pattern,
               "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions,
               "--benchmark_enable_random_interleaving=true", *flags]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        print("%s/%s failed with status %d:\n%s" % (family, size, run.returncode,
                                                   run.stderr[-2000:]), file=sys.stderr)
        return None
    return json.loads(run.stdout)


def medians(results):
    """Median real time in ns of every benchmark, keyed by (operation, family, size)."""
    times = defaultdict(list)
    for entry in results["benchmarks"]:
        if entry.get("run_type") == "aggregate" or entry.get("error_occurred"):
            continue
        operation, family, size = entry["run_name"].split("/")[:3]
        times[operation, family, size].append(
            entry["real_time"] * TO_NANOSECONDS[entry.get("time_unit", "ns")])
    return {key: statistics.median(values) for key, values in times.items()}


def print_table(times, images, repetitions):
    print("median of %s repetitions; ratio = operation / floor, \"!\" where it misses its target"
          % repetitions)
    print()
    rows = [("image", lambda operation, floors, structured, noise: operation),
            ("over", lambda operation, floors, structured, noise: "+".join(floors)),
            ("targets: structured, noise",
             lambda operation, floors, structured, noise: "<=%.1f, <=%.1f" % (structured, noise))]
    for title, cell in rows:
        print("%-28s" % title + "".join(" %24s" % cell(*ratio) for ratio in RATIOS))
    misses = 0
    for family, size in images:
        line = "%-28s" % (family + "/" + size)
        for operation, floors, structured, noise in RATIOS:
            keys = [(name, family, size) for name in [operation, *floors]]
            if not all(key in times for key in keys):
                line += " %24s" % "-"
                continue
            ratio = times[keys[0]] / sum(times[key] for key in keys[1:])
            target = noise if is_noise(family) else structured
            missed = ratio > target
            misses += missed
            line += " %24s" % ("%.2f%s" % (ratio, "!" if missed else " "))
        print(line, flush=True)
    print()
    print("%d ratios miss their targets" % misses)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bench", default="build/bench/labeling_bench")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--core", type=int, default=10, help="the core to pin the runs to")
    parser.add_argument("--filter", default="", help="only the images FAMILY/SIZE matching this")
    parser.add_argument("--json", nargs="+", metavar="FILE", help="read saved results instead")
    parser.add_argument("--save", metavar="FILE", help="keep the results of the runs in FILE")
    arguments, flags = parser.parse_known_args()
    wanted = re.compile(arguments.filter)

    if arguments.json:
        times = {}
        for path in arguments.json:
            with open(path) as file:
                times.update(medians(json.load(file)))
        images = []
        for _, family, size in times:
            if (family, size) not in images and wanted.search(family + "/" + size):
                images.append((family, size))
        print_table(times, images, "the saved")
        return 0

    images = [(family, size) for family, size in images_in(arguments.bench, flags)
              if wanted.search(family + "/" + size)]
    times = {}
    saved = None
    failed = 0
    for family, size in images:
        print("running %s/%s" % (family, size), file=sys.stderr, flush=True)
        results = run_image(arguments.bench, family, size, arguments.repetitions, arguments.core,
                            flags)
        if results is None:
            failed += 1
            continue
        times.update(medians(results))
        if saved is None:
            saved = results
        else:
            saved["benchmarks"] += results["benchmarks"]
        if arguments.save:
            with open(arguments.save, "w") as file:
                json.dump(saved, file, indent=1)
    print_table(times, images, arguments.repetitions)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
