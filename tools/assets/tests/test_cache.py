"""The cache: one key per workload, entries that appear whole or not at
all, and old entries pruned."""

import os
import shutil
import tempfile
import unittest

from orvalis_assets import cache


class KeyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.versions = ["torch 1", "onnx 2"]

    def module(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_a_workload_change_keys_that_workload_only(self):
        one = self.module("one.py", "A = 1\n")
        two = self.module("two.py", "B = 1\n")
        before = cache.workload_key(one, self.versions), cache.workload_key(two, self.versions)
        self.module("one.py", "A = 2\n")
        after = cache.workload_key(one, self.versions), cache.workload_key(two, self.versions)
        self.assertNotEqual(before[0], after[0])
        self.assertEqual(before[1], after[1])
        self.assertNotEqual(after[1], cache.workload_key(two, ["torch 1", "onnx 3"]))

    def test_a_workload_is_keyed_on_the_workloads_it_imports(self):
        self.module("base.py", "A = 1\n")
        self.module("middle.py", "from . import base\n")
        top = self.module("top.py", "from .middle import B\nfrom .. import shared\n")
        alone = self.module("alone.py", "from .. import base\n")
        self.assertEqual([os.path.basename(p) for p in cache.workload_sources(top)],
                         ["top.py", "middle.py", "base.py"])
        before = cache.workload_key(top, self.versions), cache.workload_key(alone, self.versions)
        self.module("base.py", "A = 2\n")
        after = cache.workload_key(top, self.versions), cache.workload_key(alone, self.versions)
        self.assertNotEqual(before[0], after[0])
        self.assertEqual(before[1], after[1])

    def test_workload_modules_are_named_after_their_directory(self):
        modules = cache.workload_modules()
        self.assertIn("image-classification", modules)
        self.assertTrue(modules["image-segmentation"].endswith("image_segmentation.py"))


class EntryTest(unittest.TestCase):
    def setUp(self):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        self.cache = cache.Cache(root)

    def build(self, files):
        os.makedirs(files)
        with open(os.path.join(files, "a"), "w") as f:
            f.write("a")
        return {"figures": 1}

    def test_failed_build_leaves_nothing(self):
        def failing(files):
            self.build(files)
            raise RuntimeError("no")

        with self.assertRaises(RuntimeError):
            self.cache.store("w", "k1", failing)
        self.assertIsNone(self.cache.lookup("w", "k1"))
        self.assertEqual(os.listdir(os.path.join(self.cache.root, "w")), [])

    def test_entries_are_found_and_old_ones_pruned(self):
        for number in range(cache.KEEP + 2):
            path = self.cache.store("w", f"k{number}", self.build)
            os.utime(path, (number, number))
        self.assertEqual(cache.read_json(os.path.join(path, "report.json")), {"figures": 1, "key": "k4"})
        self.assertIsNotNone(self.cache.lookup("w", "k4"))
        self.cache.prune("w")
        self.assertEqual(len(os.listdir(os.path.join(self.cache.root, "w"))), cache.KEEP)
        self.assertIsNone(self.cache.lookup("w", "k0"))


if __name__ == "__main__":
    unittest.main()
