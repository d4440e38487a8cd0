"""The pose estimation references: keypoints decoded as the engine decodes
them, the margins that keep them clear of rounding, and the targets."""

import unittest

import numpy as np

from orvalis_assets.workloads import pose_estimation as pose


def _heat(peaks):
    heat = np.zeros((pose.GRID, pose.GRID, pose.PARTS), np.float32)
    for k, row, column, value in peaks:
        heat[row, column, k] = value
    return heat


class DecodeTest(unittest.TestCase):
    def test_first_cell_of_the_largest_value_at_its_top_left_pixel(self):
        heat = _heat([(0, 20, 3, 0.5), (0, 30, 1, 0.5), (1, 9, 40, 0.7), (1, 9, 12, 0.7), (2, 11, 7, 0.25),
                      (3, 2, 2, -0.5)])
        coordinates, confidences = pose.decode(heat)
        self.assertEqual(coordinates[:4], [(24, 160), (96, 72), (56, 88), (0, 0)])
        self.assertEqual(confidences[3], 0)

    def test_close_calls(self):
        nose, eye = pose.KEYPOINT_NAMES.index("Nose"), pose.KEYPOINT_NAMES.index("REye")
        neck = pose.KEYPOINT_NAMES.index("Neck")
        self.assertEqual(pose.close_calls(_heat([(nose, 1, 1, 0.9), (nose, 5, 5, 0.89), (eye, 2, 2, 0.098)])), [])
        near_threshold = pose.close_calls(_heat([(nose, 1, 1, 0.1005)]))
        self.assertEqual(len(near_threshold), 1)
        self.assertIn("Nose", near_threshold[0])
        runner_up = pose.close_calls(_heat([(nose, 1, 1, 0.9), (nose, 1, 2, 0.8995)]))
        self.assertEqual(len(runner_up), 1)
        # The neck never enters the similarity, so nothing depends on it.
        self.assertEqual(pose.close_calls(_heat([(neck, 1, 1, 0.1)])), [])


class TargetsTest(unittest.TestCase):
    def test_peak_at_the_keypoint_cell_and_background_the_rest(self):
        nose, neck = pose.KEYPOINT_NAMES.index("Nose"), pose.KEYPOINT_NAMES.index("Neck")
        fields, heat = pose.targets({nose: (83.0, 45.0), neck: (83.0, 120.0)})
        self.assertEqual(np.unravel_index(np.argmax(heat[nose]), heat[nose].shape), (5, 10))
        self.assertEqual(heat[nose, 5, 10], 1.0)
        self.assertAlmostEqual(float(heat[-1, 5, 10]), 0.0)
        self.assertAlmostEqual(float(heat[-1, 40, 40]), 1.0)
        # The neck-to-nose limb points up along the column between them.
        limb = pose.LIMBS.index((1, 0))
        self.assertEqual((fields[2 * limb, 10, 10], fields[2 * limb + 1, 10, 10]), (0.0, -1.0))
        self.assertFalse(fields[2 * limb:2 * limb + 2, 30, 30].any())

    def test_mirrored_pictures_swap_right_and_left(self):
        self.assertEqual([pose._mirror(p) for p in ("RShoulder", "LEar", "Nose", "Neck", "Bkg")],
                         ["LShoulder", "REar", "Nose", "Neck", "Bkg"])


if __name__ == "__main__":
    unittest.main()
