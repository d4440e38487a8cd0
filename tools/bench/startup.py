#!/usr/bin/env python3
"""Start-up of the console benchmark: a fresh process up to its first inference.

Runs the console program several times, each time a new process with one
workload for one iteration and no pause, saved to a temporary JSON file, and
prints for each run and as medians:

  - setup: the workload's factory_runtime, the seconds its creation and setup
    took (its data prefetched, the interpreter's session made over the
    model): the first session of the process;
  - first inference: its workload_clock, the process clock (started by the
    program's one-time start-up) when the timed loop began;
  - wall: the whole process, from its start to its exit.

    tools/bench/startup.py build/bin/tarvo_x86_64 --runs 7
    tools/bench/startup.py build/bin/tarvo_x86_64 --runs 7 --workload 1121

orvalis_bench first_session times the first session of a fresh process
alone, and the same session made again. Nothing is uploaded.
"""

import argparse
import os
import statistics
import sys
import tempfile

from console_run import run_saved


def run_once(program, workload, path):
    document, wall = run_saved(program, ["--workload", workload, "--iterations", "1",
                                         "--workload-minimum-runtime", "0", "--workload-gap", "0"], path)
    workloads = [w for section in document["sections"] for w in section["workloads"]]
    if not workloads or "factory_runtime" not in workloads[0]:
        sys.exit(f"workload {workload} did not run")
    first = workloads[0]
    return first["factory_runtime"], first["workload_clock"], wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--workload", default="1111", help="one workload id (default 1111)")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")

    load = os.getloadavg()
    print(f"{args.program} --workload {args.workload}, {args.runs} fresh processes; "
          f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    print(f"{'run':>4} {'setup':>10} {'first inference':>16} {'wall':>10}")
    rows = []
    with tempfile.TemporaryDirectory(prefix="orvalis-startup.") as tmp:
        for i in range(args.runs):
            setup, first, wall = run_once(args.program, args.workload, os.path.join(tmp, f"r{i}.json"))
            rows.append((setup, first, wall))
            print(f"{i + 1:>4} {setup * 1e3:>7.1f} ms {first * 1e3:>13.1f} ms {wall * 1e3:>7.1f} ms")
    medians = [statistics.median(column) for column in zip(*rows)]
    print(f"{'med':>4} {medians[0] * 1e3:>7.1f} ms {medians[1] * 1e3:>13.1f} ms {medians[2] * 1e3:>7.1f} ms")


if __name__ == "__main__":
    main()
