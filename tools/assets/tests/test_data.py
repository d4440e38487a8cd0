"""What the stored data must satisfy: the segmentation colour table, the
checks the builder makes, and pictures that decode to the pixels hashed."""

import unittest

import numpy as np
import onnx

from orvalis_assets import checks, photos
from orvalis_assets.workloads import image_classification, image_segmentation


class ColourTableTest(unittest.TestCase):
    def test_colours_of_21_classes(self):
        cases = {0: (204, 204, 204), 1: (204, 61, 61), 2: (204, 96, 61), 9: (61, 204, 61),
                 13: (61, 203, 204),  # green rounds down in single precision
                 20: (168, 61, 204)}
        for c, colour in cases.items():
            with self.subTest(c=c):
                self.assertEqual(image_segmentation.class_colour(c), colour)

    def test_every_class_has_its_own_colour(self):
        colours = [image_segmentation.class_colour(c) for c in range(21)]
        self.assertEqual(len(set(colours)), 21)
        picture = image_segmentation.class_picture(np.array([[0, 1], [20, 9]]))
        self.assertEqual(picture.dtype, np.uint8)
        self.assertEqual(picture[1, 0].tolist(), [168, 61, 204])


class InputConversionTest(unittest.TestCase):
    def test_engine_scaling(self):
        pixels = np.array([[[0, 255, 128]]], np.uint8)
        np.testing.assert_array_equal(image_classification.to_input(pixels)[0, 0],
                                      np.float32([-1.0, 1.0, np.float32(128) * np.float32(2 / 255) - 1]))
        self.assertEqual(image_segmentation.to_input(pixels)[0, 0, 1], np.float32(255) * np.float32(1 / 255))

    def test_top_five_breaks_ties_by_class(self):
        scores = np.array([0.1, 0.3, 0.3, 0.0, 0.2, 0.05, 0.05], np.float32)
        self.assertEqual([p["class"] for p in image_classification.top_five(scores)], [1, 2, 4, 0, 5])


class ChecksTest(unittest.TestCase):
    def test_reference_keys_pair_by_byte_order(self):
        pictures = ["w/is-001.jpeg", "w/is-002.jpeg"]
        checks.keys_in_picture_order({"w/is-002.jpeg": "b", "w/is-001.jpeg": "a"}, pictures)
        for table in ({"w/is-002.jpeg": "b"}, {"w/is-001.jpeg": "a", "w/is-010.jpeg": "b"},
                      {"W/is-001.jpeg": "a", "w/is-002.jpeg": "b"}):
            with self.subTest(table=table), self.assertRaises(checks.BuildError):
                checks.keys_in_picture_order(table, pictures)

    def test_reference_png_is_8_bit_rgb_of_the_output_size(self):
        rgb = np.zeros((4, 6, 3), np.uint8)
        checks.reference_png("r", photos.encode_png(rgb), 6, 4)
        for name, data, size in (("rgba", photos.encode_png(np.zeros((4, 6, 4), np.uint8)), (6, 4)),
                                 ("gray", photos.encode_png(np.zeros((4, 6), np.uint8)), (6, 4)),
                                 ("size", photos.encode_png(rgb), (4, 6)),
                                 ("jpeg", photos.encode_jpeg(rgb), (6, 4))):
            with self.subTest(name), self.assertRaises(checks.BuildError):
                checks.reference_png(name, data, *size)

    def test_picture_size_and_channels(self):
        checks.picture("p", np.zeros((2, 3, 3), np.uint8), 3, 2)
        for pixels in (np.zeros((3, 2, 3), np.uint8), np.zeros((2, 3), np.uint8), np.zeros((2, 3, 4), np.uint8)):
            with self.assertRaises(checks.BuildError):
                checks.picture("p", pixels, 3, 2)

    def test_model_edges_by_name_type_and_shape(self):
        edge = onnx.helper.make_tensor_value_info
        graph = onnx.helper.make_graph(
            [onnx.helper.make_node("Cast", ["ids"], ["scores"], to=onnx.TensorProto.FLOAT)], "g",
            [edge("ids", onnx.TensorProto.INT32, [1, 4])], [edge("scores", onnx.TensorProto.FLOAT, [1, 4])])
        model = onnx.helper.make_model(graph, opset_imports=[onnx.helper.make_opsetid("", 13)])
        ids = checks.Edge((1, 4), checks.INT32)
        checks.model_edges("m", model, {"ids": ids}, {"scores": [1, 4]})
        checks.model_edges("m", model, [ids], [[1, 4]])
        for inputs, outputs in (({"ids": [1, 4]}, {"scores": [1, 4]}),           # int32, not float32
                                ({"input": ids}, {"scores": [1, 4]}),            # another name
                                ({"ids": ids}, {"scores": [1, 5]}),              # another shape
                                ({"ids": ids}, {"scores": [1, 4], "more": [1]})):  # an output missing
            with self.subTest(inputs=inputs, outputs=outputs), self.assertRaises(checks.BuildError):
                checks.model_edges("m", model, inputs, outputs)

    def test_a_decision_must_outlast_float32_rounding_of_its_values(self):
        cases = [([3.0, 1.0], True), ([1.0, 0.9995], False),        # 5e-4 of 1: rounding could swap them
                 ([8.0, 7.99], True), ([-1000.0, -1000.5], False),  # 0.5 is not 1e-3 of 1000
                 ([0.0, 0.0], False), ([2.0, 5.0, 4.99], True)]
        for scores, expected in cases:
            with self.subTest(scores=scores):
                self.assertEqual(bool(checks.decided(np.array(scores))), expected)
        np.testing.assert_array_equal(checks.decided(np.array([[3.0, 1.0], [1.0, 1.0]])), [True, False])

    def test_labels_cover_the_outputs(self):
        checks.labels_cover(["a", "b"], 2)
        for labels in (["a"], ["a", ""]):
            with self.assertRaises(checks.BuildError):
                checks.labels_cover(labels, 2)


class PictureTest(unittest.TestCase):
    def test_jpeg_round_trip_is_stable(self):
        photo = photos.load("chelsea")
        crop = photos.render(photo, (10.5, 20.0, 110.5, 120.0), (32, 32))
        data = photos.encode_jpeg(crop)
        self.assertEqual(data, photos.encode_jpeg(crop))
        pixels, mode, bits = photos.decode(data)
        self.assertEqual((pixels.shape, mode, bits), ((32, 32, 3), "RGB", 8))
        self.assertEqual(photos.pixel_sha1(pixels), photos.pixel_sha1(photos.decode(data)[0]))

    def test_every_source_photo_loads_as_rgb(self):
        for name in photos.SOURCES:
            with self.subTest(name):
                photo = photos.load(name)
                self.assertEqual((photo.ndim, photo.shape[2], photo.dtype), (3, 3, np.uint8))


if __name__ == "__main__":
    unittest.main()
