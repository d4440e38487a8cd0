"""The detection workloads' anchors, box coding, suppression and F1 as the
builder computes its references."""

import unittest

import numpy as np

from orvalis_assets import detection
from orvalis_assets.workloads import face_detection, object_detection


class ObjectAnchorsTest(unittest.TestCase):
    def test_count_and_order(self):
        anchors = object_detection.anchors()
        self.assertEqual(anchors.shape, (1917, 4))
        self.assertEqual(object_detection.anchor_index(1, 0, 0), 19 * 19 * 3)
        # First anchor: scale 0.1 at the centre of the first of 19 cells.
        np.testing.assert_allclose(anchors[0], [0.5 / 19 - 0.05, 0.5 / 19 - 0.05, 0.5 / 19 + 0.05, 0.5 / 19 + 0.05],
                                   atol=1e-6)
        # The last map has one cell in the middle of the picture.
        np.testing.assert_allclose((anchors[-6:, 0] + anchors[-6:, 2]) / 2, 0.5, atol=1e-6)

    def test_encoded_box_decodes_to_itself(self):
        anchor = np.float32([0.2, 0.3, 0.55, 0.65])
        box = (0.22, 0.28, 0.6, 0.7)
        scores = np.zeros((1, 91), np.float32)
        scores[0, 5] = 0.9
        ((decoded, score, c),) = object_detection.decode(np.float32([detection.encode(box, anchor)]),
                                                          scores, anchor[None])
        np.testing.assert_allclose(decoded, box, atol=1e-5)
        self.assertEqual((c, score), (5, np.float32(0.9) * np.float32(100)))

    def test_threshold_is_inclusive_and_background_never_detects(self):
        scores = np.float32([[0.99, 0.79, np.nextafter(np.float32(0.79), np.float32(0))]])
        found = object_detection.decode(np.zeros((1, 4), np.float32), scores, np.float32([[0, 0, 1, 1]]))
        self.assertEqual([c for _, _, c in found], [1])

    def test_suppression_per_class(self):
        a, b, far = (0, 0, 0.5, 0.5), (0.05, 0, 0.55, 0.5), (0.6, 0.6, 1, 1)
        kept = detection.suppress([(a, 80, 1), (b, 90, 1), (b, 70, 2), (far, 60, 1)], 0.15)
        self.assertEqual(kept, [(b, 90, 1), (far, 60, 1), (b, 70, 2)])

    def test_f1(self):
        ref = [{"x1": 0, "y1": 0, "x2": 0.5, "y2": 0.5, "class": 1}]
        box = (0, 0, 0.5, 0.5)
        self.assertEqual(detection.f1(ref, [(box, 90, 1)]), 1.0)
        self.assertAlmostEqual(detection.f1(ref, [(box, 90, 1), (box, 80, 1)]), 2 / 3)
        self.assertEqual(detection.f1(ref, [(box, 90, 2)]), 0.0)
        self.assertEqual(detection.f1([], [(box, 90, 1)]), 0.0)


class FaceAnchorsTest(unittest.TestCase):
    def test_grid_of_640(self):
        anchors = face_detection.anchors()
        self.assertEqual(anchors.shape, (16800, 4))
        np.testing.assert_allclose(anchors[0], [-0.00625, -0.00625, 0.01875, 0.01875], atol=1e-7)
        np.testing.assert_allclose(anchors[1], [-0.01875, -0.01875, 0.03125, 0.03125], atol=1e-7)
        np.testing.assert_allclose(anchors[-1], [0.575, 0.575, 1.375, 1.375], atol=1e-6)
        self.assertEqual(face_detection.anchor_index(1, 0, 0, 0), 12800)

    def test_zero_offsets_give_the_anchor_clamped(self):
        anchors = face_detection.anchors()
        np.testing.assert_allclose(face_detection.decode_box(np.zeros(4, np.float32), anchors[0]),
                                   [0, 0, 0.01875, 0.01875], atol=1e-7)

    def test_face_threshold_is_inclusive(self):
        scores = np.float32([[0, 0.85], [0, np.nextafter(np.float32(0.85), np.float32(0))]])
        found = face_detection.decode(np.zeros((2, 4), np.float32), scores, face_detection.anchors()[:2])
        self.assertEqual(len(found), 1)


class FaceCloseCallsTest(unittest.TestCase):
    """Scenes whose faces float32 rounding could change are refused, and
    only those."""

    @staticmethod
    def _problems(faces):
        # Zero offsets: each face is its anchor, a 128-pixel one of the
        # 40 x 40 level; two cells apart they overlap by 0.6.
        anchors = face_detection.anchors()
        scores = np.zeros((len(anchors), 2), np.float32)
        for column, logit in faces:
            scores[face_detection.anchor_index(1, 10, column, 1), 1] = 1.0 / (1.0 + np.exp(-logit))
        return face_detection.close_calls(np.zeros((len(anchors), 4), np.float32), scores, anchors)

    def test_margins_of_float32_rounding(self):
        cases = (("one clear face", [(10, 9.0)], None),
                 ("a weaker neighbour is suppressed", [(10, 9.0), (12, 8.5)], None),
                 ("a face well above the threshold", [(10, float(np.log(0.9 / 0.1)))], None),
                 ("a neighbour that ties could be kept instead", [(10, 9.0), (12, 8.995)], "as strong"),
                 ("a face at the threshold", [(10, float(np.log(0.8505 / 0.1495)))], "a face kept at"))
        for name, faces, problem in cases:
            with self.subTest(name):
                problems = self._problems(faces)
                if problem is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(problem in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
