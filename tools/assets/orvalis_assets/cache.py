"""The cache of built workloads, outside the tree.

Each workload has its own entries, keyed by a hash of the builder's shared
modules, the workload's own module with the other workload modules it
imports, and the versions of the packages that shape the bytes (torch,
onnx, numpy, Pillow with its libjpeg and zlib, scikit-image and its
photos). A change to one workload's module rebuilds that workload and
those that import it; a change to a shared module rebuilds them all.

Layout: <cache>/<workload directory>/<key>/ holding files/ (the tree that
is packed) and report.json. An entry appears by one rename when complete,
so a reader never sees half of one; a lock file per workload keeps two
builds (say build/ and build-test/) from making the same entry twice.
"""

import ast
import contextlib
import fcntl
import hashlib
import importlib.metadata
import json
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
WORKLOADS_DIR = os.path.join(PACKAGE_DIR, "workloads")

# Raised whenever the layout of an entry or the meaning of the key changes.
FORMAT = 2
# Entries kept per workload (the newest by use); older ones are removed.
KEEP = 3

_DISTRIBUTIONS = ("torch", "torchvision", "onnx", "numpy", "Pillow", "scikit-image", "scipy")
_DEBIAN_PACKAGES = ("python3-torch", "python3-torchvision", "python3-onnx", "python3-numpy",
                    "python3-pil", "python3-skimage", "python3-scipy", "libjpeg62-turbo", "zlib1g",
                    "libopenblas0-pthread")


def workload_modules():
    """{workload directory: module file} for every module in workloads/;
    image_classification.py is the workload "image-classification"."""
    found = {}
    for name in sorted(os.listdir(WORKLOADS_DIR)):
        if name.endswith(".py") and not name.startswith("_"):
            found[name[:-3].replace("_", "-")] = os.path.join(WORKLOADS_DIR, name)
    return found


def shared_sources():
    return [os.path.join(PACKAGE_DIR, n) for n in sorted(os.listdir(PACKAGE_DIR)) if n.endswith(".py")]


def package_versions():
    """Versions of what shapes the bytes, without importing the heavy
    packages (the key is computed at every build)."""
    versions = [f"python {sys.version.split()[0]}"]
    for name in _DISTRIBUTIONS:
        try:
            versions.append(f"{name} {importlib.metadata.version(name)}")
        except importlib.metadata.PackageNotFoundError:
            versions.append(f"{name} missing")
    if shutil.which("dpkg-query"):
        # Packages of this machine's own architecture: the foreign ones that
        # a cross build installs beside them do not shape these bytes.
        native = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                check=False).stdout.strip()
        result = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Architecture} ${Version}\\n",
                                 *_DEBIAN_PACKAGES], capture_output=True, text=True, check=False)
        versions += sorted(line for line in result.stdout.split("\n")
                           if line and line.split(" ")[1] in (native, "all"))
    return versions


def workload_sources(module_file):
    """The workload's module, then the modules beside it that it imports
    (from . import name, from .name import ...), theirs in turn, in the
    order found: what it builds depends on all of them."""
    directory = os.path.dirname(module_file)
    found, pending = [], [module_file]
    while pending:
        path = pending.pop(0)
        if path in found:
            continue
        found.append(path)
        with open(path, "rb") as f:
            tree = ast.parse(f.read(), path)
        for node in ast.walk(tree):
            if isinstance(node, ast.ImportFrom) and node.level == 1:
                names = [node.module.split(".")[0]] if node.module else [alias.name for alias in node.names]
                pending += [p for p in (os.path.join(directory, n + ".py") for n in names) if os.path.isfile(p)]
    return found


def workload_key(module_file, versions):
    digest = hashlib.sha256(f"format {FORMAT}\n".encode())
    for path in shared_sources() + workload_sources(module_file):
        with open(path, "rb") as f:
            data = f.read()
        digest.update(f"{os.path.relpath(path, PACKAGE_DIR)} {len(data)}\n".encode())
        digest.update(data)
    for line in versions:
        digest.update(f"{line}\n".encode())
    return digest.hexdigest()[:24]


def default_root():
    """<ORVALIS_CACHE or XDG_CACHE_HOME/orvalis or ~/.cache/orvalis>/workload-assets"""
    root = os.environ.get("ORVALIS_CACHE")
    if not root:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        root = os.path.join(base, "orvalis")
    return os.path.join(root, "workload-assets")


class Cache:
    def __init__(self, root):
        self.root = root

    def entry(self, directory, key):
        return os.path.join(self.root, directory, key)

    def lookup(self, directory, key):
        """The entry's path when it is complete, else None; a hit counts as
        a use for pruning."""
        path = self.entry(directory, key)
        if os.path.isfile(os.path.join(path, "report.json")):
            os.utime(path)
            return path
        return None

    @contextlib.contextmanager
    def lock(self, directory):
        os.makedirs(os.path.join(self.root, directory), exist_ok=True)
        with open(os.path.join(self.root, directory + ".lock"), "w") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            try:
                yield
            finally:
                fcntl.flock(f, fcntl.LOCK_UN)

    def store(self, directory, key, build):
        """Runs build(files_dir) -> report dict into a fresh directory and
        moves it into place; returns the entry's path. The caller holds the
        workload's lock, so any other staging directory is a leftover of a
        build that was killed."""
        parent = os.path.join(self.root, directory)
        os.makedirs(parent, exist_ok=True)
        for name in os.listdir(parent):
            if name.startswith(".building-"):
                shutil.rmtree(os.path.join(parent, name), ignore_errors=True)
        staging = tempfile.mkdtemp(prefix=".building-", dir=parent)
        try:
            report = build(os.path.join(staging, "files"))
            report["key"] = key
            write_json(os.path.join(staging, "report.json"), report)
            final = self.entry(directory, key)
            os.rename(staging, final)
        except BaseException:
            shutil.rmtree(staging, ignore_errors=True)
            raise
        self.prune(directory)
        return final

    def prune(self, directory):
        parent = os.path.join(self.root, directory)
        entries = [os.path.join(parent, n) for n in os.listdir(parent) if not n.startswith(".")]
        entries.sort(key=lambda p: os.stat(p).st_mtime, reverse=True)
        for old in entries[KEEP:]:
            shutil.rmtree(old, ignore_errors=True)


def write_json(path, value):
    with open(path, "w", encoding="ascii") as f:
        json.dump(value, f, indent=2, ensure_ascii=True)
        f.write("\n")


def read_json(path):
    """The JSON value in path, or None when there is no such file."""
    try:
        with open(path, encoding="ascii") as f:
            return json.load(f)
    except FileNotFoundError:
        return None
