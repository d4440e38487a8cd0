"""The builder's command line: builds what the cache lacks and lays the
workload files out for packing."""

import argparse
import filecmp
import importlib
import os
import shutil
import sys
import tempfile
import time

from . import cache, runtime


def _parse(argv):
    parser = argparse.ArgumentParser(
        prog="build_assets.py",
        description="Builds the workload data of tarvo-workload.vlix (models, pictures, "
                    "references) into OUTPUT/workload/, reusing cached builds.")
    parser.add_argument("--output", required=True, help="folder to lay the archive's files out in")
    parser.add_argument("--reports", help="folder for one report per workload (figures, picture hashes)")
    parser.add_argument("--cache", default=cache.default_root(),
                        help="cache folder (default: %(default)s)")
    parser.add_argument("--stamp", help="file touched whenever OUTPUT changes")
    parser.add_argument("--no-cache", action="store_true",
                        help="build everything afresh without reading or writing the cache")
    parser.add_argument("--workload", action="append", metavar="NAME",
                        help="only this workload (repeatable), e.g. image-classification")
    return parser.parse_args(argv)


def _build_workload(directory, files_dir):
    """Imports the workload's module and runs its build into files_dir;
    returns its report with the build time."""
    try:
        runtime.configure_torch()
        module = importlib.import_module("orvalis_assets.workloads." + directory.replace("-", "_"))
    except ImportError as error:
        raise SystemExit(f"assets: cannot load the builder's packages ({error}); "
                         "run scripts/setup.sh") from error
    from . import outputs

    out = outputs.WorkloadOutput(files_dir, directory)
    start = time.monotonic()
    module.build(out)
    out.report["build_seconds"] = round(time.monotonic() - start, 1)
    return out.report


def _same_tree(source, target):
    """True when target holds exactly the files of source, with the same bytes."""
    if not os.path.isdir(target):
        return False
    source_files, target_files = sorted(os.listdir(source)), sorted(os.listdir(target))
    if source_files != target_files:
        return False
    for name in source_files:
        a, b = os.path.join(source, name), os.path.join(target, name)
        if not (os.path.samefile(a, b) or filecmp.cmp(a, b, shallow=False)):
            return False
    return True


def _lay_out(source, target):
    """Replaces target by a copy of source (hard links where the file system
    allows: the cache's files are never written again)."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for name in sorted(os.listdir(source)):
        try:
            os.link(os.path.join(source, name), os.path.join(target, name))
        except OSError:
            shutil.copyfile(os.path.join(source, name), os.path.join(target, name))


def main(argv=None):
    args = _parse(sys.argv[1:] if argv is None else argv)
    modules = cache.workload_modules()
    wanted = args.workload or sorted(modules)
    unknown = [w for w in wanted if w not in modules]
    if unknown:
        raise SystemExit(f"assets: no workload named {', '.join(unknown)} "
                         f"(known: {', '.join(sorted(modules))})")

    versions = cache.package_versions()
    workload_root = os.path.join(args.output, "workload")
    os.makedirs(workload_root, exist_ok=True)
    changed = False
    scratch = tempfile.mkdtemp(prefix="orvalis-assets-") if args.no_cache else None
    try:
        changed = _build_all(args, wanted, modules, versions, scratch)
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    if not args.workload:
        for name in os.listdir(workload_root):
            if name not in modules:
                shutil.rmtree(os.path.join(workload_root, name), ignore_errors=True)
                changed = True
    if args.stamp and (changed or not os.path.exists(args.stamp)):
        with open(args.stamp, "w") as f:
            f.write("workload assets laid out\n")
    return 0


def _build_all(args, wanted, modules, versions, scratch):
    store = cache.Cache(args.cache)
    workload_root = os.path.join(args.output, "workload")
    changed = False
    for directory in wanted:
        key = cache.workload_key(modules[directory], versions)
        if args.no_cache:
            entry = os.path.join(scratch, directory)
            report = _build_workload(directory, os.path.join(entry, "files"))
            report["key"] = key
            cache.write_json(os.path.join(entry, "report.json"), report)
        else:
            entry = store.lookup(directory, key)
            if entry is None:
                with store.lock(directory):
                    entry = store.lookup(directory, key)
                    if entry is None:
                        print(f"assets: building {directory} into {args.cache} "
                              "(once per machine and builder version)", file=sys.stderr, flush=True)
                        entry = store.store(directory, key, lambda files: _build_workload(directory, files))
        source = os.path.join(entry, "files", "workload", directory)
        target = os.path.join(workload_root, directory)
        if not _same_tree(source, target):
            _lay_out(source, target)
            changed = True
        if args.reports:
            os.makedirs(args.reports, exist_ok=True)
            report = cache.read_json(os.path.join(entry, "report.json"))
            path = os.path.join(args.reports, directory + ".json")
            if cache.read_json(path) != report:
                cache.write_json(path, report)

    return changed
