"""Checks of what the engine assumes about the stored data. Each raises
BuildError with a plain message; a failed check fails the build."""

import typing

import numpy as np
import onnx

from . import photos


class BuildError(RuntimeError):
    pass


def require(condition, message):
    if not condition:
        raise BuildError(message)


def picture(name, pixels, width, height):
    """A stored picture has the model's input size and three channels."""
    require(pixels.dtype == np.uint8 and pixels.ndim == 3 and pixels.shape[2] == 3,
            f"{name}: not an 8-bit RGB picture ({pixels.dtype}, shape {pixels.shape})")
    require(pixels.shape[:2] == (height, width),
            f"{name}: {pixels.shape[1]}x{pixels.shape[0]}, the model takes {width}x{height}")


def reference_png(name, data, width, height, mode="RGB"):
    """A reference picture is an 8-bit PNG of the output's size in the given
    PIL mode (RGB, or L for grey)."""
    require(data[:8] == b"\x89PNG\r\n\x1a\n", f"{name}: not a PNG")
    pixels, stored_mode, bits = photos.decode(data)
    require(stored_mode == mode and bits == 8, f"{name}: {stored_mode} with {bits} bits, not 8-bit {mode}")
    require(pixels.shape[:2] == (height, width),
            f"{name}: {pixels.shape[1]}x{pixels.shape[0]}, the output is {width}x{height}")


def keys_in_picture_order(table, pictures):
    """Reference tables are paired with pictures by the byte order of their
    keys: sorting the keys must give the references in picture order."""
    require(len(table) == len(pictures),
            f"{len(table)} references for {len(pictures)} pictures")
    for key, picture_name in zip(sorted(table, key=lambda k: k.encode()), pictures):
        require(key == picture_name, f"reference key {key!r} stands where {picture_name!r} is expected")


def labels_cover(labels, outputs):
    require(len(labels) >= outputs, f"{len(labels)} labels for {outputs} outputs")
    require(all(isinstance(label, str) and label for label in labels), "a label is empty")


FLOAT = onnx.TensorProto.FLOAT
INT32 = onnx.TensorProto.INT32


class Edge(typing.NamedTuple):
    """An input or output of a stored model: its shape and element type."""
    shape: tuple
    elem_type: int = FLOAT


def _edges(spec):
    """[(name or None, Edge)] from {name: shape or Edge}, from a list of
    shapes or Edges (names not checked), or from one shape."""
    if isinstance(spec, dict):
        items = list(spec.items())
    else:
        spec = list(spec)
        items = [(None, s) for s in ([spec] if spec and isinstance(spec[0], int) else spec)]
    return [(n, s if isinstance(s, Edge) else Edge(tuple(s))) for n, s in items]


def _edge(value_info):
    tensor_type = value_info.type.tensor_type
    return Edge(tuple(d.dim_value for d in tensor_type.shape.dim), tensor_type.elem_type)


def model_edges(name, model, inputs, outputs):
    """The model's inputs and outputs are those given, in order: each a
    shape (float32) or an Edge, named by a dict's keys. The same at every
    precision: float32 pictures and scores, int32 ids."""
    graph = model.graph
    for kind, expected, actual in (("input", _edges(inputs), graph.input), ("output", _edges(outputs), graph.output)):
        require(len(actual) == len(expected), f"{name}: {len(actual)} {kind}s, expected {len(expected)}")
        for (wanted, edge), value in zip(expected, actual):
            require(wanted is None or value.name == wanted, f"{name}: {kind} {value.name}, expected {wanted}")
            require(_edge(value) == edge, f"{name}: {kind} {value.name} is {_edge(value)}, expected {edge}")
    require(any(o.domain in ("", "ai.onnx") and o.version == 13 for o in model.opset_import),
            f"{name}: not opset 13")


def float16_inside(name, model):
    """Every initializer that carries weights is float16."""
    floats = [t.name for t in model.graph.initializer
              if t.data_type == onnx.TensorProto.FLOAT and np.prod(t.dims) > 16]
    require(not floats, f"{name}: float32 weights left: {floats[:3]}")


def qdq_placement(name, model):
    """Every convolution and matrix product reads both operands through
    DequantizeLinear: weights from int8 initializers, computed tensors
    (attention scores too) from QuantizeLinear to int8."""
    producers = {o: n for n in model.graph.node for o in n.output}
    inits = {t.name: t for t in model.graph.initializer}
    weighted = [n for n in model.graph.node if n.op_type in ("Conv", "Gemm", "MatMul")]
    require(weighted, f"{name}: no convolution or matrix product")
    for node in weighted:
        for position in (0, 1):
            source = producers.get(node.input[position])
            require(source is not None and source.op_type == "DequantizeLinear",
                    f"{name}: {node.name} input {position} is not dequantized")
            stored = inits.get(source.input[0])
            quantizer = producers.get(source.input[0])
            require((stored is not None and stored.data_type == onnx.TensorProto.INT8)
                    or (quantizer is not None and quantizer.op_type == "QuantizeLinear"),
                    f"{name}: {node.name} input {position} is neither int8 weights nor quantized")
    for node in model.graph.node:
        if node.op_type == "QuantizeLinear":
            zero_point = inits.get(node.input[2])
            require(zero_point is not None and zero_point.data_type == onnx.TensorProto.INT8,
                    f"{name}: {node.name} does not quantize to int8")


# The relative difference that float32 rounding makes between the
# builder's torch computation and an engine's (summation order, fused
# kernels). A stored decision (a class, a token, a detection) must be made
# by more than this share of the values compared, so that any float32
# engine reproduces the reference, and by no more, so that float16 and
# int8 can show what they lose.
SP_TOLERANCE = 1e-3


def decided(scores):
    """Whether the best value along the last axis leads the second by more
    than SP_TOLERANCE of the largest magnitude there."""
    scores = np.asarray(scores, np.float64)
    return top_gap(scores) > SP_TOLERANCE * np.abs(scores).max(axis=-1)


def top_gap(scores):
    """Difference between the largest and the second largest value along
    the last axis."""
    top2 = np.sort(np.asarray(scores, np.float64), axis=-1)[..., -2:]
    return top2[..., 1] - top2[..., 0]
