"""The int8 rewrite in QuantizeLinear/DequantizeLinear (QDQ) form.

Weights of convolutions and matrix products become int8 initializers,
symmetric per output channel, read through DequantizeLinear; their biases
become int32 at the scale input scale x weight scale. Every activation that
such an operator (or an element-wise, pooling or concatenation operator)
reads or writes passes through a QuantizeLinear/DequantizeLinear pair with a
per-tensor uint8 scale and zero point taken from calibrated ranges.

The biases are corrected for the weights' rounding: the rounded weights
shift every output channel on average by (rounding error) x (mean input),
which the calibration measures per input channel; the bias takes that
shift back. Without it the shifts add up over the layers of a deep network
(an input of mean well above its spread, as after a ReLU, makes them large).

A Relu
or Clip that alone follows a quantized operator is left in place and the
pair goes after it, where its range already excludes what the activation
cuts off; an engine may then fold the activation away. Graph inputs and
outputs stay float32.
"""

import copy

import numpy as np
import onnx
from onnx import helper, numpy_helper

from . import export

FLOAT = onnx.TensorProto.FLOAT

# Operators with weights: {op: (weight input, bias input or None)}.
WEIGHTED_OPS = {"Conv": (1, 2), "Gemm": (1, 2), "MatMul": (1, None)}
# Operators whose float inputs and outputs are quantized, without weights.
ACTIVATION_OPS = {"Add", "Concat", "GlobalAveragePool", "AveragePool", "MaxPool"}
# Activations folded into the range of the operator before them.
FOLDED_ACTIVATIONS = {"Relu", "Clip"}


def activation_params(lo, hi):
    """uint8 scale and zero point for the range [lo, hi] (widened to hold 0)."""
    lo, hi = min(float(lo), 0.0), max(float(hi), 0.0)
    if hi - lo <= 0.0:
        return np.float32(1.0), np.uint8(0)
    scale = np.float32((hi - lo) / 255.0)
    zero_point = int(np.clip(np.round(-lo / float(scale)), 0, 255))
    return scale, np.uint8(zero_point)


def weight_params(weight, axis):
    """Symmetric per-channel int8: (int8 weights, float32 scales)."""
    moved = np.moveaxis(weight, axis, 0).reshape(weight.shape[axis], -1)
    peak = np.abs(moved).max(axis=1)
    scales = np.where(peak > 0, peak / 127.0, 1.0).astype(np.float32)
    shape = [1] * weight.ndim
    shape[axis] = -1
    q = np.clip(np.round(weight / scales.reshape(shape)), -127, 127).astype(np.int8)
    return q, scales


def _weight_axis(node):
    if node.op_type == "Gemm":
        trans_b = any(a.name == "transB" and a.i for a in node.attribute)
        return 0 if trans_b else 1
    if node.op_type == "MatMul":
        return 1
    return 0


def quantized_tensors(graph):
    """Names of the activation tensors that get a QDQ pair."""
    initializers = {t.name for t in graph.initializer}
    types = {info.name: info.type.tensor_type.elem_type
             for info in list(graph.value_info) + list(graph.input) + list(graph.output)}
    consumers = {}
    for node in graph.node:
        for name in node.input:
            consumers.setdefault(name, []).append(node)
    outputs = {o.name for o in graph.output}

    chosen = []

    def add(name):
        if name and name not in initializers and types.get(name) == FLOAT and name not in chosen:
            chosen.append(name)

    for node in graph.node:
        if node.op_type in WEIGHTED_OPS:
            if node.input[WEIGHTED_OPS[node.op_type][0]] not in initializers:
                continue
            add(node.input[0])
        elif node.op_type in ACTIVATION_OPS:
            for name in node.input:
                add(name)
        else:
            continue
        out = node.output[0]
        readers = consumers.get(out, [])
        if (out not in outputs and len(readers) == 1 and readers[0].op_type in FOLDED_ACTIVATIONS):
            out = readers[0].output[0]
        add(out)
    return chosen


def bias_correction(node, error, input_mean):
    """The average output shift that the weight rounding error (quantized
    minus float weights) causes for an input of the given per-channel
    mean, per output channel; None where it does not apply."""
    if input_mean is None:
        return None
    input_mean = np.asarray(input_mean, np.float64)
    if node.op_type == "Conv":
        groups = next((a.i for a in node.attribute if a.name == "group"), 1)
        outputs, per_group = error.shape[0], error.shape[1]
        if input_mean.shape != (per_group * groups,):
            return None
        summed = error.reshape(outputs, per_group, -1).sum(axis=2)
        means = input_mean.reshape(groups, per_group)[np.arange(outputs) // (outputs // groups)]
        return (summed * means).sum(axis=1)
    if node.op_type == "Gemm" and input_mean.ndim == 1:
        matrix = error if _weight_axis(node) == 0 else error.T
        if matrix.shape[1] == input_mean.shape[0]:
            return matrix @ input_mean
    return None


def quantize(model, ranges, channel_means=None):
    """Returns a new ModelProto: the QDQ form of model (a float32 model).

    ranges maps tensor names to the (smallest, largest) values calibration
    saw; every tensor that gets a pair must have one. channel_means maps
    tensor names to their per-channel means, for the bias correction."""
    channel_means = channel_means or {}
    model = copy.deepcopy(model)
    graph = model.graph
    initializers = {t.name: t for t in graph.initializer}
    chosen = quantized_tensors(graph)
    missing = [name for name in chosen if name not in ranges]
    if missing:
        raise RuntimeError(f"no calibrated range for {missing[:5]}")

    params = {name: activation_params(*ranges[name]) for name in chosen}
    new_initializers = []
    dq_name = {}

    def qdq_nodes(name):
        scale, zero_point = params[name]
        scale_name, zp_name = name + "_scale", name + "_zero_point"
        new_initializers.append(numpy_helper.from_array(np.array(scale, np.float32), scale_name))
        new_initializers.append(numpy_helper.from_array(np.array(zero_point, np.uint8), zp_name))
        quantized, restored = name + "_quantized", name + "_dequantized"
        dq_name[name] = restored
        return [helper.make_node("QuantizeLinear", [name, scale_name, zp_name], [quantized],
                                 name=name + "_QuantizeLinear"),
                helper.make_node("DequantizeLinear", [quantized, scale_name, zp_name], [restored],
                                 name=name + "_DequantizeLinear")]

    made = set()

    def dequantized_initializer(name, values, scales, zero_points, axis):
        """DequantizeLinear of a quantized initializer, made once per name."""
        if name in made:
            return []
        made.add(name)
        new_initializers.append(numpy_helper.from_array(values, name + "_quantized"))
        new_initializers.append(numpy_helper.from_array(scales, name + "_scale"))
        new_initializers.append(numpy_helper.from_array(zero_points, name + "_zero_point"))
        return [helper.make_node("DequantizeLinear", [name + "_quantized", name + "_scale", name + "_zero_point"],
                                 [name + "_dequantized"], name=name + "_DequantizeLinear", axis=axis)]

    def weight_nodes(node, input_name):
        weight_index, bias_index = WEIGHTED_OPS[node.op_type]
        axis = _weight_axis(node)
        weight_name = node.input[weight_index]
        weight = numpy_helper.to_array(initializers[weight_name])
        q, w_scales = weight_params(weight, axis)
        nodes = dequantized_initializer(weight_name, q, w_scales, np.zeros(len(w_scales), np.int8), axis)
        node.input[weight_index] = weight_name + "_dequantized"
        if bias_index is None:
            return nodes
        shape = [1] * weight.ndim
        shape[axis] = -1
        error = q.astype(np.float64) * w_scales.reshape(shape) - weight
        shift = bias_correction(node, error, channel_means.get(input_name))
        if len(node.input) > bias_index and node.input[bias_index] in initializers:
            bias = numpy_helper.to_array(initializers[node.input[bias_index]]).astype(np.float64)
        elif shift is not None and (len(node.input) <= bias_index or not node.input[bias_index]):
            bias = np.zeros(len(w_scales))
            node.input.extend([""] * (bias_index + 1 - len(node.input)))
        else:
            return nodes
        if input_name not in params or bias.ndim != 1 or bias.shape[0] != len(w_scales):
            return nodes
        if shift is not None:
            bias = bias - shift
        # The bias scale depends on the input's, so each node has its own.
        b_scales = (np.float32(params[input_name][0]) * w_scales).astype(np.float32)
        qb = np.round(bias / b_scales.astype(np.float64)).clip(-2**31, 2**31 - 1).astype(np.int32)
        own_name = f"{node.name}_bias"
        nodes += dequantized_initializer(own_name, qb, b_scales, np.zeros(len(b_scales), np.int32), 0)
        node.input[bias_index] = own_name + "_dequantized"
        return nodes

    nodes = []
    for graph_input in graph.input:
        if graph_input.name in params:
            nodes += qdq_nodes(graph_input.name)
    for node in list(graph.node):
        if node.op_type in WEIGHTED_OPS and node.input[WEIGHTED_OPS[node.op_type][0]] in initializers:
            nodes += weight_nodes(node, node.input[0])
        # Activations are read through their dequantized copies.
        node.input[:] = [dq_name.get(name, name) for name in node.input]
        nodes.append(node)
        for name in node.output:
            if name in params:
                nodes += qdq_nodes(name)

    used = {name for node in nodes for name in node.input}
    kept = [t for t in graph.initializer if t.name in used]
    del graph.initializer[:]
    graph.initializer.extend(kept + new_initializers)
    del graph.node[:]
    graph.node.extend(nodes)
    return export.finish(model)

