#!/usr/bin/env python3
"""Whole-process runs of several programs on one reply, taking turns, with their distributions.

    bench/whole_runs.py [--runs N] [--reply TEXT] [--format table|line] NAME=COMMAND...

Each round runs every COMMAND once (split on spaces), in an order shuffled for the round, with
TEXT and a line feed on standard input (a file) and standard output a pipe that this process
drains, as a terminal or a pager would; nothing is written to /dev/null, so the writes cost
what they cost. The times are those of each child alone, from wait4: CPU (user + system) and
wall, and its minor page faults, so the draining does not count even on the same core. Run it
under `taskset -c CORE` to pin the children to one core.

--format table prints, per program, the median, 90th percentile and maximum of each, and the
CPU median over the first program's; --format line prints one line per program,
"NAME cpu_median_ms wall_median_ms faults_median", for scripts.
"""

import argparse
import os
import random
import statistics
import sys
import tempfile
import time


def run_once(command, reply_path):
    """CPU seconds, wall seconds and minor faults of one run of `command`."""
    read_end, write_end = os.pipe()
    with open(reply_path, "rb") as reply:
        actions = [
            (os.POSIX_SPAWN_DUP2, reply.fileno(), 0),
            (os.POSIX_SPAWN_DUP2, write_end, 1),
            (os.POSIX_SPAWN_CLOSE, read_end),
        ]
        start = time.perf_counter()
        pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
    os.close(write_end)
    while os.read(read_end, 1 << 20):
        pass
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(read_end)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"whole_runs.py: {' '.join(command)} failed with status {status}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_minflt


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=101)
    parser.add_argument("--reply", default="")
    parser.add_argument("--format", choices=["table", "line"], default="table")
    parser.add_argument("programs", nargs="+", metavar="NAME=COMMAND")
    options = parser.parse_args()

    programs = []
    for program in options.programs:
        name, _, command = program.partition("=")
        programs.append((name, command.split()))
    with tempfile.NamedTemporaryFile("w", delete=False) as reply:
        reply.write(options.reply + "\n")
    results = {name: [] for name, _ in programs}
    try:
        for _ in range(options.runs):
            order = list(programs)
            random.shuffle(order)
            for name, command in order:
                results[name].append(run_once(command, reply.name))
    finally:
        os.unlink(reply.name)

    if options.format == "line":
        for name, runs in results.items():
            cpu, wall, faults = zip(*runs)
            print(f"{name} {1e3 * statistics.median(cpu):.4f} {1e3 * statistics.median(wall):.4f}"
                  f" {statistics.median(faults):.0f}")
        return
    first = statistics.median(run[0] for run in results[programs[0][0]])
    print(f"{options.runs} runs each, interleaved; ms and faults: median / 90th percentile / max")
    print(f"{'program':<18} {'CPU ms':>24} {'wall ms':>24} {'faults':>16} {'CPU ratio':>9}")
    for name, runs in results.items():
        cpu, wall, faults = zip(*runs)

        def spread(values, scale, digits):
            return "/".join(f"{scale * v:.{digits}f}" for v in
                            (statistics.median(values), percentile(values, 0.9), max(values)))

        print(f"{name:<18} {spread(cpu, 1e3, 3):>24} {spread(wall, 1e3, 3):>24}"
              f" {spread(faults, 1, 0):>16} {statistics.median(cpu) / first:>9.2f}")


if __name__ == "__main__":
    main()
