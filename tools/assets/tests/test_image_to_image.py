"""The image-to-image workloads' pictures as the builder makes them: the
grey depth picture, the 8-bit RGB results (held to 0..255, never wrapped)
and the measures of its figures."""

import math
import unittest

import numpy as np

import torch
from torch import nn

from orvalis_assets import checks, export, layer_errors, measures, photos, precisions
from orvalis_assets.workloads import depth_estimation, image_super_resolution, style_transfer


class DepthPictureTest(unittest.TestCase):
    def test_nearest_white_farthest_black(self):
        picture = depth_estimation.gray_picture(np.float32([[2.0, 0.0], [4.0, 1.0]]))
        self.assertEqual(picture.tolist(), [[127, 255], [0, 191]])

    def test_a_constant_map_is_black(self):
        self.assertEqual(depth_estimation.gray_picture(np.full((2, 2), 0.7, np.float32)).tolist(), [[0, 0], [0, 0]])

    def test_reference_is_grey(self):
        grey = np.zeros((4, 6), np.uint8)
        checks.reference_png("r", photos.encode_png(grey), 6, 4, mode="L")
        with self.assertRaises(checks.BuildError):
            checks.reference_png("r", photos.encode_png(np.zeros((4, 6, 3), np.uint8)), 6, 4, mode="L")


class LayerErrorTest(unittest.TestCase):
    """What float16 and int8 lose at every convolution, picture by picture,
    and the refusal of a model that loses more than its bound on any one."""

    @staticmethod
    def _models(offset, spreads):
        # Two convolutions; the first adds a constant that the second takes
        # away again. Large beside a picture's spread, it leaves the picture's
        # variation to the last bits of float16 and int8.
        torch.manual_seed(0)
        model = nn.Sequential(nn.Conv2d(3, 8, 3, padding=1), nn.Conv2d(8, 4, 1)).eval()
        with torch.no_grad():
            model[0].bias.fill_(offset)
            model[1].bias.copy_(-offset * model[1].weight.sum(dim=(1, 2, 3)))
        example = torch.rand(1, 3, 8, 8)
        f32 = export.export(model, example)
        feeds = [{"input": (torch.rand(1, 3, 8, 8) * spread).numpy()} for spread in spreads]
        return precisions.make(f32, feeds), feeds

    def test_every_picture_is_measured_and_checked(self):
        bounds = {"f16": (0.01, "r-001", "c"), "q": (0.2, "r-001", "c")}
        models, feeds = self._models(0.0, [1.0] * 3)
        errors, outputs = layer_errors.measure(models, feeds)
        self.assertEqual([[len(row) for row in errors[key]] for key in ("f16", "q")], [[2, 2, 2]] * 2)
        self.assertEqual([len(outputs[key]) for key in ("f32", "f16", "q")], [3, 3, 3])
        pictures = ["p-001", "p-002", "p-003"]
        self.assertLess(layer_errors.check(errors, pictures, bounds)["f16"][0], 0.01)
        # Only the fifth picture's spread is small beside the offset.
        pictures = [f"p-{n:03d}" for n in range(1, 6)]
        models, feeds = self._models(300.0, [100.0] * 4 + [0.01])
        errors, _ = layer_errors.measure(models, feeds)
        peaks = layer_errors.peaks(errors, pictures)["f16"]
        self.assertLess(max(error for error, _ in peaks[:4]), bounds["f16"][0])
        self.assertGreater(peaks[4][0], bounds["f16"][0])
        with self.assertRaisesRegex(checks.BuildError, "p-005"):
            layer_errors.check(errors, pictures, bounds)

    def test_the_bound_is_the_largest_over_every_picture(self):
        reference = {"f16": [[("a", 0.01), ("b", 0.02)], [("a", 0.05), ("b", 0.03)]],
                     "q": [[("a", 0.4), ("b", 0.2)], [("a", 0.1), ("b", 0.3)]]}
        bounds = layer_errors.largest(reference, ["r-001", "r-002"])
        self.assertEqual(bounds, {"f16": (0.05, "r-002", "a"), "q": (0.4, "r-001", "a")})
        cases = (([0.05, 0.4], True), ([0.051, 0.1], False), ([0.01, 0.41], False), ([math.inf, 0.1], False))
        for (f16, q), passes in cases:
            with self.subTest(f16=f16, q=q):
                errors = {"f16": [[("c", 0.0)], [("c", f16)]], "q": [[("c", q)], [("c", 0.0)]]}
                if passes:
                    layer_errors.check(errors, ["p-001", "p-002"], bounds)
                else:
                    with self.assertRaises(checks.BuildError):
                        layer_errors.check(errors, ["p-001", "p-002"], bounds)
        with self.assertRaisesRegex(checks.BuildError, "bound"):
            layer_errors.check(reference, ["p-001", "p-002"], dict(bounds, q=(math.inf, "r-002", "b")))
        with self.assertRaisesRegex(checks.BuildError, "no convolution output"):
            layer_errors.largest({"f16": [[("a", 0.01)], []]}, ["p-001", "p-002"])


class ResultPictureTest(unittest.TestCase):
    def test_levels_are_held_to_the_byte_range(self):
        cases = ((style_transfer.result_picture, [-1.0, 0.0, 1.0, 1.01, -1.2], [0, 127, 255, 255, 0]),
                 (image_super_resolution.result_picture, [0.0, 0.5, 1.0, 1.004, -0.002], [0, 127, 255, 255, 0]))
        for convert, values, levels in cases:
            with self.subTest(convert.__module__):
                self.assertEqual(convert(np.float32(values)).tolist(), levels)


class MeasuresTest(unittest.TestCase):
    def test_ssim_of_a_picture_with_itself_is_one_and_falls_with_change(self):
        rng = np.random.default_rng(1)
        picture = rng.integers(0, 256, (16, 20, 3), dtype=np.uint8)
        self.assertAlmostEqual(measures.ssim(picture, picture), 1.0, places=12)
        noisy = np.clip(picture + rng.normal(0, 40, picture.shape), 0, 255).astype(np.uint8)
        self.assertLess(measures.ssim(picture, noisy), 0.95)
        with self.assertRaises(ValueError):
            measures.ssim(picture, picture[:8])

    def test_rmse_in_grey_levels(self):
        a = np.zeros((2, 2), np.uint8)
        self.assertEqual(measures.rmse(a, a + 16), 16.0)


if __name__ == "__main__":
    unittest.main()
