#!/usr/bin/env python3
"""Run-to-run stability and run time of the console benchmark.

Runs the console program several times in a row on its defaults (or the
given options), each run saved to a temporary JSON file, and prints:

  - per workload: the median score, the coefficient of variation of its score
    over the runs (standard deviation / mean, population form), and its
    largest distance from the median;
  - per precision score (SP, HP, Q): the same, against the goals;
  - the wall time of each run;
  - with --long-runtime MS: one more run with that minimum run time per
    workload, each workload's score against the median of the default runs.

Workloads that this build cannot run (score 0 in every run) are listed as
not available.

    tools/bench/stability.py build/bin/tarvo_x86_64 --runs 5 --long-runtime 60000
    tools/bench/stability.py build/bin/tarvo_x86_64 --runs 1 --cpus 0,1
    tools/bench/stability.py build/bin/tarvo_x86_64 --runs 5 -- --workload 1111,1141

--cpus pins the program to those processors (taskset) for a run held to
fewer cores. Nothing is uploaded.
"""

import argparse
import os
import statistics
import sys
import tempfile

from console_run import run_saved

CV_GOAL = 0.02
SPREAD_GOAL = 0.015
LONG_GOAL = 0.03


def run_once(program, options, cpus, path):
    return run_saved(program, options, path, ["taskset", "-c", cpus] if cpus else [])


def workload_scores(document):
    scores = {}
    for section in document["sections"]:
        for workload in section["workloads"]:
            scores[(workload["id"], workload["name"])] = workload["score"]
    return scores


def spread(values):
    """CV and largest relative distance from the median; None for zeros."""
    median = statistics.median(values)
    mean = statistics.fmean(values)
    if mean <= 0 or median <= 0:
        return median, None, None
    cv = statistics.pstdev(values) / mean
    far = max(abs(v - median) for v in values) / median
    return median, cv, far


def mark(value, goal, what="spread"):
    return "" if value is None or value <= goal else f"  {what} over goal"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", help="pin the program to these processors (taskset -c)")
    parser.add_argument("--long-runtime", type=int, help="one more run with this minimum run time (ms)")
    parser.add_argument("options", nargs="*", help="more options for every run (after --)")
    # Everything after "--" goes to the program, wherever the program's path
    # and this script's own options stand before it.
    argv = sys.argv[1:]
    passed = []
    if "--" in argv:
        cut = argv.index("--")
        argv, passed = argv[:cut], argv[cut + 1:]
    args = parser.parse_args(argv)
    args.options += passed

    with tempfile.TemporaryDirectory(prefix="orvalis-stability.") as directory:
        documents, times = [], []
        for i in range(args.runs):
            document, seconds = run_once(args.program, args.options, args.cpus,
                                         os.path.join(directory, f"run{i}.json"))
            documents.append(document)
            times.append(seconds)
            print(f"run {i + 1}: {seconds:.1f} s, SP {document['f32_score']}, HP {document['f16_score']},"
                  f" Q {document['i8_score']}", flush=True)
        long_document = None
        if args.long_runtime:
            long_document, seconds = run_once(
                args.program, args.options + ["--workload-minimum-runtime", str(args.long_runtime)], args.cpus,
                os.path.join(directory, "long.json"))
            print(f"run with {args.long_runtime} ms minimum run time: {seconds:.1f} s", flush=True)

    runs = [workload_scores(d) for d in documents]
    long_scores = workload_scores(long_document) if long_document else {}
    print()
    header = f"{'workload':<32} {'median':>7} {'CV':>7} {'max dev':>8}"
    if long_document:
        header += f" {'long run':>9} {'vs median':>10}"
    print(header)
    for key in sorted(runs[0]):
        values = [r[key] for r in runs]
        median, cv, far = spread(values)
        name = f"{key[0]} {key[1]}"
        if cv is None:
            print(f"{name:<32} not available (score 0)")
            continue
        line = f"{name:<32} {median:>7.0f} {cv:>7.2%} {far:>8.2%}"
        if long_document:
            off = long_scores[key] / median - 1
            line += f" {long_scores[key]:>9} {off:>+10.2%}"
        print(line + mark(cv, CV_GOAL, "CV") + (mark(abs(off), LONG_GOAL, "long run") if long_document else ""))

    print()
    # The document's overall score stays 0 by design: the three precision
    # scores are the run's.
    for label, field in (("SP score", "f32_score"), ("HP score", "f16_score"), ("Q score", "i8_score")):
        values = [d[field] for d in documents]
        median, cv, far = spread(values)
        if cv is None:
            print(f"{label:<10} 0 in every run")
            continue
        line = (f"{label:<10} median {median:.0f}, CV {cv:.2%}, within {far:.2%} of the median"
                f"{mark(far, SPREAD_GOAL)}")
        if long_document:
            line += f"; long run {long_document[field]} ({long_document[field] / median - 1:+.2%})"
        print(line)
    print()
    print(f"run time: median {statistics.median(times):.1f} s, best {min(times):.1f} s over {len(times)} runs")


if __name__ == "__main__":
    main()
