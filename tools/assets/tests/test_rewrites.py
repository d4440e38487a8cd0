"""The float16 and QDQ rewrites on a small network with the operators the
workload models use, run through the builder's own graph runner."""

import unittest

import numpy as np
import onnx
import torch
from torch import nn

from orvalis_assets import checks, export, float16, graph_eval, precisions, qdq, runtime


class Small(nn.Module):
    """NHWC in; conv, batch norm and ReLU6, a residual add, a 1x1 branch,
    global pooling, a linear layer and softmax; a bilinear upsampling
    beside."""

    def __init__(self):
        super().__init__()
        self.stem = nn.Sequential(nn.Conv2d(3, 8, 3, 2, 1, bias=False), nn.BatchNorm2d(8), nn.ReLU6())
        self.body = nn.Sequential(nn.Conv2d(8, 8, 3, 1, 1, groups=8), nn.ReLU6(), nn.Conv2d(8, 8, 1))
        self.fc = nn.Linear(8, 5)

    def forward(self, x):
        x = self.stem(x.permute(0, 3, 1, 2))
        x = x + self.body(x)
        up = nn.functional.interpolate(x, scale_factor=2.0, mode="bilinear", align_corners=True)
        return torch.softmax(self.fc(x.mean(dim=(2, 3)) + up.mean(dim=(2, 3))), dim=1)


def small_model():
    runtime.seed_everything(7)
    model = Small()
    with torch.no_grad():
        model.stem[1].running_mean.uniform_(-0.5, 0.5)
        model.stem[1].running_var.uniform_(0.5, 2.0)
    return export.export(model, torch.rand(1, 16, 16, 3))


def feeds(count, seed=3):
    rng = np.random.default_rng(seed)
    return [{"input": rng.uniform(0.0, 1.0, (1, 16, 16, 3)).astype(np.float32)} for _ in range(count)]


class RewriteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        runtime.configure_torch()
        cls.f32 = small_model()
        cls.models = precisions.make(cls.f32, feeds(8))

    def test_edges_stay_float32_and_weights_change_type(self):
        for key, model in self.models.items():
            with self.subTest(key):
                checks.model_edges(key, model, [1, 16, 16, 3], [[1, 5]])
        weights = {t.name: t.data_type for t in self.models["f16"].graph.initializer}
        self.assertTrue(all(t != onnx.TensorProto.FLOAT for n, t in weights.items() if "weight" in n))
        self.assertEqual(self.models["f16"].graph.node[0].op_type, "Cast")
        self.assertEqual(self.models["f16"].graph.node[-1].op_type, "Cast")

    def test_qdq_placement(self):
        q = self.models["q"]
        checks.qdq_placement("small", q)
        producers = {o: n for n in q.graph.node for o in n.output}
        inits = {t.name: t for t in q.graph.initializer}
        for node in q.graph.node:
            if node.op_type == "Conv":
                weight_dq = producers[node.input[1]]
                axis = [a.i for a in weight_dq.attribute if a.name == "axis"]
                self.assertEqual(axis, [0], node.name)
                bias = inits[producers[node.input[2]].input[0]]
                self.assertEqual(bias.data_type, onnx.TensorProto.INT32, node.name)
            if node.op_type == "Clip":
                # The pair goes after the activation, not between it and its conv.
                self.assertEqual(producers[node.input[0]].op_type, "Conv")
        # The graph's output leaves through a pair too; the input's transpose stays float.
        self.assertEqual(producers[q.graph.output[0].name].op_type, "DequantizeLinear")
        first = next(n for n in q.graph.node if n.op_type != "DequantizeLinear")
        self.assertEqual((first.op_type, first.input[0]), ("Transpose", "input"))
        self.assertEqual(qdq.float_operators(self.f32), ["ReduceMean", "Transpose"])

    def test_precisions_compute_what_float32_does(self):
        for feed in feeds(3, seed=11):
            reference = graph_eval.GraphRunner(self.f32).run(feed)[0]
            for key, tolerance in (("f16", 3e-3), ("q", 3e-2)):
                with self.subTest(key):
                    out = graph_eval.GraphRunner(self.models[key]).run(feed)[0]
                    self.assertLess(np.abs(out - reference).max(), tolerance)

    def test_float32_only_inputs_are_kept(self):
        resize = [n for n in self.models["f16"].graph.node if n.op_type == "Resize"][0]
        types = {t.name: t.data_type for t in self.models["f16"].graph.initializer}
        self.assertEqual(types[resize.input[2]], onnx.TensorProto.FLOAT)

    def test_same_model_gives_same_bytes(self):
        again = precisions.make(small_model(), feeds(8))
        for key in ("f32", "f16", "q"):
            self.assertEqual(export.serialize(self.models[key]), export.serialize(again[key]), key)


class HalfPrecisionTest(unittest.TestCase):
    def test_constants_are_clamped_into_the_float16_range(self):
        tiny, largest = 2.0 ** -24, 65504.0
        cases = [(1e-12, tiny), (-1e-12, -tiny), (0.0, 0.0), (2e-8, tiny), (1.5, 1.5),
                 (1e5, largest), (-1e5, -largest), (np.inf, np.inf), (-np.inf, -np.inf)]
        values = np.array([v for v, _ in cases], np.float32)
        epsilon = onnx.helper.make_node("Constant", [], ["epsilon"],
                                        value=onnx.numpy_helper.from_array(values[:1], "epsilon"))
        graph = onnx.helper.make_graph(
            [epsilon, onnx.helper.make_node("Add", ["x", "values"], ["sum"]),
             onnx.helper.make_node("Add", ["sum", "epsilon"], ["y"])], "g",
            [onnx.helper.make_tensor_value_info("x", onnx.TensorProto.FLOAT, [len(cases)])],
            [onnx.helper.make_tensor_value_info("y", onnx.TensorProto.FLOAT, [len(cases)])],
            [onnx.numpy_helper.from_array(values, "values")])
        half = float16.convert(onnx.helper.make_model(graph, opset_imports=[onnx.helper.make_opsetid("", 13)]))
        stored = {t.name: onnx.numpy_helper.to_array(t) for t in half.graph.initializer}
        stored.update({n.output[0]: onnx.numpy_helper.to_array(n.attribute[0].t)
                       for n in half.graph.node if n.op_type == "Constant"})
        self.assertEqual(stored["values"].dtype, np.float16)
        np.testing.assert_array_equal(stored["values"].astype(np.float32), [e for _, e in cases])
        self.assertEqual(float(stored["epsilon"][0]), tiny)


class WeightQuantizationTest(unittest.TestCase):
    def test_per_channel_symmetric(self):
        weight = np.array([[[[0.5, -1.0]]], [[[0.005, 0.02]]]], np.float32)
        q, scales = qdq.weight_params(weight, 0)
        np.testing.assert_array_equal(q.reshape(2, 2), [[64, -127], [32, 127]])
        np.testing.assert_allclose(scales, [1.0 / 127, 0.02 / 127], rtol=1e-6)
        q, scale = qdq.weight_params(weight, None)
        np.testing.assert_array_equal(q.reshape(-1), [64, -127, 1, 3])
        self.assertEqual(scale.shape, ())

    def test_activation_range_holds_zero(self):
        for lo, hi, scale, zero_point in ((2.0, 6.0, 6.0 / 255, -128), (-1.0, 3.0, 4.0 / 255, -64),
                                          (-4.0, -1.0, 4.0 / 255, 127), (0.0, 0.0, 1.0, 0)):
            with self.subTest(lo=lo, hi=hi):
                s, z = qdq.activation_params(lo, hi)
                self.assertEqual((z.dtype, int(z)), (np.int8, zero_point))
                self.assertAlmostEqual(float(s), scale, places=7)


class Attention(nn.Module):
    """Ids through an embedding, scores of the embeddings against each
    other, a softmax, the weighted sum, and a float-only subtraction."""

    def __init__(self):
        super().__init__()
        self.table = nn.Embedding(10, 4)
        self.project = nn.Linear(4, 4)

    def forward(self, ids):
        x = self.project(self.table(ids.to(torch.int64)))
        weights = torch.softmax(x @ x.transpose(-1, -2), dim=-1)
        return (weights @ x) - x.mean(dim=-1, keepdim=True)


class AttentionQuantizationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        runtime.configure_torch()
        runtime.seed_everything(5)
        ids = np.array([[1, 4, 2, 9, 0]], np.int32)
        cls.f32 = export.export(Attention(), torch.from_numpy(ids))
        cls.q = precisions.make(cls.f32, [{"input": (ids + k) % 10} for k in range(4)])["q"]

    def test_products_of_computed_tensors_are_quantized(self):
        checks.qdq_placement("attention", self.q)
        producers = {o: n for n in self.q.graph.node for o in n.output}
        products = [n for n in self.q.graph.node if n.op_type == "MatMul"]
        computed = [n for n in products if producers[n.input[1]].input[0] in producers]
        self.assertEqual(len(computed), 2)  # the scores and the weighted sum

    def test_embedding_table_is_int8_per_tensor(self):
        inits = {t.name: t for t in self.q.graph.initializer}
        gather = next(n for n in self.q.graph.node if n.op_type == "Gather")
        table_dq = next(n for n in self.q.graph.node if gather.input[0] in n.output)
        self.assertEqual(inits[table_dq.input[0]].data_type, onnx.TensorProto.INT8)
        self.assertEqual(list(inits[table_dq.input[1]].dims), [])
        self.assertEqual(onnx.numpy_helper.to_array(inits[table_dq.input[2]]), 0)

    def test_operators_outside_the_tools_list_stay_float(self):
        self.assertEqual(qdq.float_operators(self.f32), ["Cast", "ReduceMean", "Sub"])
        subtraction = next(n for n in self.q.graph.node if n.op_type == "Sub")
        outputs = {name for n in self.q.graph.node if n.op_type == "QuantizeLinear" for name in n.input[:1]}
        self.assertNotIn(subtraction.output[0], outputs)

    def test_int8_computes_what_float32_does(self):
        feed = {"input": np.array([[3, 1, 4, 1, 5]], np.int32)}
        reference = graph_eval.GraphRunner(self.f32).run(feed)[0]
        out = graph_eval.GraphRunner(self.q).run(feed)[0]
        self.assertLess(np.abs(out - reference).max(), 0.05 * np.abs(reference).max())


class Upsampled(nn.Module):
    """Two upsamplings each back to its own input's size: the second size
    is known only once the first is folded."""

    def __init__(self):
        super().__init__()
        self.a = nn.Conv2d(3, 4, 3, 2, 1)
        self.b = nn.Conv2d(4, 4, 3, 1, 1)

    def forward(self, x):
        y = self.a(x)
        y = y + nn.functional.interpolate(nn.functional.max_pool2d(y, 2), size=y.shape[2:], mode="bilinear")
        z = self.b(y)
        z = z + nn.functional.interpolate(nn.functional.max_pool2d(z, 2), size=z.shape[2:], mode="bilinear")
        return self.b(z)


class ConstantFoldingTest(unittest.TestCase):
    def test_sizes_from_folded_shapes_are_pinned_and_counted(self):
        f32 = export.export(Upsampled(), torch.rand(1, 3, 16, 16))
        self.assertEqual([n.op_type for n in f32.graph.node].count("Shape"), 0)
        self.assertEqual(export.unknown_shapes(f32), [])
        # 8 x 8 x 4 outputs: 3 x 3 x 3 taps for a, 3 x 3 x 4 for each run of b.
        self.assertEqual(export.multiply_adds(f32), 256 * 27 + 2 * 256 * 36)

    def test_multiply_adds_refuses_an_unknown_dimension(self):
        f32 = small_model()
        f32.graph.input[0].type.tensor_type.shape.dim[0].dim_param = "batch"
        del f32.graph.value_info[:]
        f32 = onnx.shape_inference.infer_shapes(f32)
        with self.assertRaisesRegex(RuntimeError, "no fixed shape"):
            export.multiply_adds(f32)


    def test_shapes_become_initializers(self):
        f32 = small_model()
        ops = {n.op_type for n in f32.graph.node}
        self.assertFalse(ops & {"Shape", "Gather", "Constant", "Identity"}, ops)
        resize = [n for n in f32.graph.node if n.op_type == "Resize"][0]
        names = {t.name for t in f32.graph.initializer}
        self.assertTrue(all(not name or name in names for name in resize.input[1:]), resize.input)


if __name__ == "__main__":
    unittest.main()
