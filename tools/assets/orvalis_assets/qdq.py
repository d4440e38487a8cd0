"""The int8 rewrite in QuantizeLinear/DequantizeLinear (QDQ) form, as ONNX
Runtime's quantization tool makes it for CPU inference by default
(quantize_static: QDQ format, int8 activations and int8 weights, the
operators it quantizes unless told otherwise, MinMax calibration), with
its per_channel option on:

- weights of convolutions and matrix products become int8 initializers,
  symmetric per output channel, read through DequantizeLinear; their
  biases become int32 at the scale input scale x weight scale;
- every float tensor that a quantized operator reads or writes passes
  through a QuantizeLinear/DequantizeLinear pair with a per-tensor int8
  scale and zero point from the range calibration saw (asymmetric, the
  range widened to hold 0); the graph's outputs too, the graph's inputs
  when an operator reads them directly;
- other constants that such an operator reads (an addend, a factor, an
  embedding table) become int8 initializers, symmetric per tensor;
- operators that only move data (Transpose, Reshape, pooling by maximum,
  Resize...) are quantized only when their input is, and their output
  keeps the input's scale;
- a Relu or Clip whose input alone feeds it takes that input's place:
  the pair goes after it, with its own range. (The tool removes the
  activation and gives its range to the operator before; the result is
  the same, and an engine folds the activation away.)

Every other operator stays float32, reading the dequantized values: those
that are not among the tool's quantized operators (Sub, Div, Sqrt,
ReduceMean, Erf, Tanh, Cast...), and those that only move data of a tensor
that is not quantized. float_operators() lists them for a model.
"""

import copy

import numpy as np
import onnx
from onnx import helper, numpy_helper

from . import export

FLOAT = onnx.TensorProto.FLOAT
INT8_RANGE = (-128, 127)
# Symmetric int8 (weights, constants) leaves out -128 so that 0 is central.
SYMMETRIC_LIMIT = 127

# Operators with weights: {op: (weight input, bias input or None, channel axis of the weight)}.
WEIGHTED_OPS = {"Conv": (1, 2, 0), "ConvTranspose": (1, 2, 1), "Gemm": (1, 2, None), "MatMul": (1, None, 1)}
# Operators whose float inputs and outputs are all quantized, each with its own range.
ALL_TENSOR_OPS = {"Add", "Mul", "Softmax", "Sigmoid", "LeakyRelu", "Concat", "GlobalAveragePool", "ArgMax",
                  "Where", "CumSum", "InstanceNormalization", "LayerNormalization", "BatchNormalization"}
# Operators that move data: quantized when their first input is, their
# output at the input's scale.
MOVING_OPS = {"Reshape", "Transpose", "Squeeze", "Unsqueeze", "Slice", "MaxPool", "AveragePool", "Resize",
              "Split", "Pad", "TopK", "Gather", "GatherElements"}
# Activations that take their input's place when it feeds them alone.
REMOVABLE_ACTIVATIONS = {"Relu", "Clip"}


def activation_params(lo, hi):
    """int8 scale and zero point for the calibrated range [lo, hi], widened
    to hold 0."""
    lo, hi = np.float32(min(float(lo), 0.0)), np.float32(max(float(hi), 0.0))
    scale = np.float32((hi - lo) / np.float32(INT8_RANGE[1] - INT8_RANGE[0]))
    if scale < np.finfo(np.float32).tiny:
        return np.float32(1.0), np.int8(0)
    zero_point = np.clip(np.round(INT8_RANGE[0] - lo / scale), *INT8_RANGE)
    return scale, np.int8(zero_point)


def weight_params(weight, axis):
    """Symmetric int8, per channel along axis (per tensor when axis is
    None): (int8 weights, float32 scales)."""
    moved = weight.reshape(1, -1) if axis is None else np.moveaxis(weight, axis, 0).reshape(weight.shape[axis], -1)
    peak = np.abs(moved).max(axis=1)
    scales = np.where(peak > 0, peak / SYMMETRIC_LIMIT, 1.0).astype(np.float32)
    shape = [1] * weight.ndim
    if axis is not None:
        shape[axis] = -1
    q = np.clip(np.round(weight / scales.reshape(shape)), -SYMMETRIC_LIMIT, SYMMETRIC_LIMIT).astype(np.int8)
    return q, (scales if axis is not None else scales.reshape(()))


def _weight_axis(node):
    _, _, axis = WEIGHTED_OPS[node.op_type]
    if node.op_type == "Gemm":
        trans_b = any(a.name == "transB" and a.i for a in node.attribute)
        return 0 if trans_b else 1
    return axis


class Plan:
    """What the rewrite quantizes in a graph, decided node by node in graph
    order as the tool decides it:

    - activations: {tensor: None for its own calibrated range, or the
      tensor (or constant) whose scale it keeps}, in the order marked;
    - weights: {initializer: channel axis, or None for one scale};
    - biases: {node name: (bias initializer, input tensor, weight, beta)};
    - float_nodes: the nodes left in float32."""

    def __init__(self, graph):
        self.initializers = {t.name: t for t in graph.initializer}
        infos = list(graph.value_info) + list(graph.input) + list(graph.output)
        self.floats = {i.name for i in infos if i.type.tensor_type.elem_type == FLOAT}
        self.floats |= {name for name, t in self.initializers.items() if t.data_type == FLOAT}
        self.readers = {}
        for node in graph.node:
            for name in node.input:
                self.readers[name] = self.readers.get(name, 0) + 1
        self.edges = {v.name for v in list(graph.input) + list(graph.output)}
        self.activations, self.weights, self.biases, self.float_nodes = {}, {}, {}, []
        for node in graph.node:
            if not self._quantize(node):
                self.float_nodes.append(node)

    def quantized(self, name):
        return name in self.activations or name in self.weights

    def _mark(self, name, shares=None):
        if not name or name not in self.floats:
            return
        if name in self.initializers:
            self.weights.setdefault(name, None)
        elif name not in self.activations:
            self.activations[name] = shares

    def _quantize(self, node):
        """Marks what the node's rule quantizes; False when it stays float."""
        if node.op_type in WEIGHTED_OPS:
            return self._weighted(node)
        if node.op_type in ALL_TENSOR_OPS:
            for name in list(node.input) + list(node.output):
                self._mark(name)
            return True
        if node.op_type in MOVING_OPS:
            return self._moving(node)
        if node.op_type in REMOVABLE_ACTIVATIONS:
            return self._removable(node)
        return False

    def _weighted(self, node):
        weight_index, bias_index, _ = WEIGHTED_OPS[node.op_type]
        self._mark(node.input[0])
        weight = node.input[weight_index]
        if weight in self.initializers:
            self.weights[weight] = _weight_axis(node)
        else:
            self._mark(weight)  # a product of two computed tensors
        if bias_index is not None and weight in self.initializers and len(node.input) > bias_index \
                and node.input[bias_index] in self.initializers:
            beta = next((a.f for a in node.attribute if a.name == "beta"), 1.0)
            self.biases[node.name] = (node.input[bias_index], node.input[0], weight, beta)
        self._mark(node.output[0])
        return True

    def _moving(self, node):
        data = node.input[0]
        if node.op_type in ("Gather", "GatherElements") and data in self.initializers:
            self._mark(data)
        elif not self.quantized(data):
            return False
        for output in node.output:
            self._mark(output, shares=data)
        return True

    def _removable(self, node):
        source = node.input[0]
        if source not in self.activations:
            return False
        if self.readers.get(source) == 1 and source not in self.edges:
            del self.activations[source]
        self._mark(node.output[0])
        return True


def float_operators(model):
    """The operator types of the nodes that the rewrite leaves in float32."""
    return sorted({node.op_type for node in Plan(model.graph).float_nodes})


def quantize(model, ranges):
    """Returns a new ModelProto: the QDQ form of model (a float32 model).

    ranges maps tensor names to the (smallest, largest) values calibration
    saw; every activation quantized with its own range must have one."""
    model = copy.deepcopy(model)
    plan = Plan(model.graph)
    _Rewrite(model.graph, plan, _activation_params(plan, ranges)).run()
    return export.finish(model)


def _activation_params(plan, ranges):
    """{tensor: (scale, zero point)} of every quantized activation; one that
    keeps another's scale takes its parameters, one read from a constant
    through Gather the constant's symmetric scale."""
    missing = [name for name, shares in plan.activations.items() if shares is None and name not in ranges]
    if missing:
        raise RuntimeError(f"no calibrated range for {missing[:5]}")
    params = {}
    for name, shares in plan.activations.items():
        if shares is None:
            params[name] = activation_params(*ranges[name])
        elif shares in plan.initializers:
            _, scale = weight_params(numpy_helper.to_array(plan.initializers[shares]), None)
            params[name] = (np.float32(scale), np.int8(0))
        else:
            params[name] = params[shares]
    return params


class _Rewrite:
    """Builds the quantized graph from a Plan: weights and constants
    through DequantizeLinear, a pair after every quantized activation, its
    readers moved to the dequantized copy."""

    def __init__(self, graph, plan, params):
        self.graph, self.plan, self.params = graph, plan, params
        self.outputs = {o.name for o in graph.output}
        self.new_initializers, self.nodes, self.read = [], [], {}

    def run(self):
        for name, axis in self.plan.weights.items():
            q, scales = weight_params(numpy_helper.to_array(self.plan.initializers[name]), axis)
            self.read[name] = self._dequantize_constant(name, q, scales, np.zeros(scales.shape, np.int8), axis)
        for graph_input in self.graph.input:
            if graph_input.name in self.params:
                self._pair(graph_input.name)
        for node in list(self.graph.node):
            node.input[:] = [self.read.get(name, name) for name in node.input]
            if node.name in self.plan.biases:
                self._bias(node)
            written = [name for name in node.output if name in self.params]
            node.output[:] = [name + "_to_quantize" if name in written and name in self.outputs else name
                              for name in node.output]
            self.nodes.append(node)
            for name in written:
                self._pair(name)
        used = {name for node in self.nodes for name in node.input}
        kept = [t for t in self.graph.initializer if t.name in used]
        del self.graph.initializer[:]
        self.graph.initializer.extend(kept + self.new_initializers)
        del self.graph.node[:]
        self.graph.node.extend(self.nodes)

    def _add(self, array, name):
        self.new_initializers.append(numpy_helper.from_array(array, name))
        return name

    def _pair(self, name):
        """QuantizeLinear and DequantizeLinear after the tensor; its readers,
        or the graph output of its name, get the dequantized values."""
        scale, zero_point = self.params[name]
        scale_name = self._add(np.array(scale, np.float32), name + "_scale")
        zp_name = self._add(np.array(zero_point, np.int8), name + "_zero_point")
        output = name in self.outputs
        source, restored = (name + "_to_quantize", name) if output else (name, name + "_dequantized")
        self.nodes += [
            helper.make_node("QuantizeLinear", [source, scale_name, zp_name], [name + "_quantized"],
                             name=name + "_QuantizeLinear"),
            helper.make_node("DequantizeLinear", [name + "_quantized", scale_name, zp_name], [restored],
                             name=name + "_DequantizeLinear")]
        self.read[name] = restored

    def _dequantize_constant(self, name, values, scales, zero_points, axis=None):
        self._add(values, name + "_quantized")
        self._add(scales, name + "_scale")
        self._add(zero_points, name + "_zero_point")
        attributes = {} if axis is None else {"axis": axis}
        self.nodes.append(helper.make_node(
            "DequantizeLinear", [name + "_quantized", name + "_scale", name + "_zero_point"],
            [name + "_dequantized"], name=name + "_DequantizeLinear", **attributes))
        return name + "_dequantized"

    def _bias(self, node):
        """The node's bias as int32 at input scale x weight scale x beta, per
        output channel."""
        bias_name, input_name, weight_name, beta = self.plan.biases[node.name]
        bias = numpy_helper.to_array(self.plan.initializers[bias_name]).astype(np.float64)
        _, w_scales = weight_params(numpy_helper.to_array(self.plan.initializers[weight_name]),
                                    self.plan.weights[weight_name])
        if bias.ndim != 1 or w_scales.shape != bias.shape:
            raise RuntimeError(f"{node.name}: bias of shape {bias.shape} for {w_scales.shape} weight scales")
        b_scales = (np.float32(self.params[input_name][0]) * w_scales * np.float32(beta)).astype(np.float32)
        qb = np.round(bias / b_scales.astype(np.float64)).clip(-2**31, 2**31 - 1).astype(np.int32)
        position = list(node.input).index(self.read.get(bias_name, bias_name))
        node.input[position] = self._dequantize_constant(f"{node.name}_bias", qb, b_scales,
                                                         np.zeros(b_scales.shape, np.int32), 0)
