"""The image-to-image workloads' pictures as the builder makes them: the
grey depth picture, the 8-bit RGB results (held to 0..255, never wrapped)
and the measures of its figures."""

import unittest

import numpy as np

import torch
from torch import nn

from orvalis_assets import checks, export, measures, photos, precisions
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
    """The depth builder's refusal of a model whose float16 or int8 form
    strays from float32 inside the network."""

    @staticmethod
    def _models(offset):
        # Two convolutions; the first adds a constant that the second takes
        # away again. Large, it leaves the pictures' variation to the last
        # bits of float16 and int8.
        torch.manual_seed(0)
        model = nn.Sequential(nn.Conv2d(3, 8, 3, padding=1), nn.Conv2d(8, 4, 1)).eval()
        with torch.no_grad():
            model[0].bias.fill_(offset)
            model[1].bias.copy_(-offset * model[1].weight.sum(dim=(1, 2, 3)))
        example = torch.rand(1, 3, 8, 8)
        f32 = export.export(model, example)
        feeds = [{"input": torch.rand(1, 3, 8, 8).numpy()} for _ in range(3)]
        return precisions.make(f32, feeds), feeds

    def test_errors_at_every_convolution_and_the_refusal(self):
        bounds = depth_estimation.LAYER_ERROR_BOUNDS
        models, feeds = self._models(0.0)
        errors = depth_estimation.layer_errors(models, feeds)
        self.assertEqual([len(errors["f16"]), len(errors["q"])], [2, 2])
        worst = depth_estimation.check_layer_errors(errors, bounds)
        self.assertLess(worst["f16"][0], 0.01)
        models, feeds = self._models(3000.0)
        errors = depth_estimation.layer_errors(models, feeds)
        self.assertGreater(errors["f16"][1][1], bounds["f16"])
        with self.assertRaises(checks.BuildError):
            depth_estimation.check_layer_errors(errors, bounds)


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
