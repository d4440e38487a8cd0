"""Checks of what the engine assumes about the stored data. Each raises
BuildError with a plain message; a failed check fails the build."""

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


def _dims(value_info):
    return [d.dim_value for d in value_info.type.tensor_type.shape.dim]


def model_edges(name, model, input_shape, output_shapes):
    """One float32 input of the given shape and float32 outputs of the given
    shapes, at every precision."""
    graph = model.graph
    require(len(graph.input) == 1, f"{name}: {len(graph.input)} inputs")
    require(graph.input[0].type.tensor_type.elem_type == onnx.TensorProto.FLOAT,
            f"{name}: input is not float32")
    require(_dims(graph.input[0]) == list(input_shape),
            f"{name}: input shape {_dims(graph.input[0])}, expected {list(input_shape)}")
    require(len(graph.output) == len(output_shapes), f"{name}: {len(graph.output)} outputs")
    for output, shape in zip(graph.output, output_shapes):
        require(output.type.tensor_type.elem_type == onnx.TensorProto.FLOAT,
                f"{name}: output {output.name} is not float32")
        require(_dims(output) == list(shape),
                f"{name}: output shape {_dims(output)}, expected {list(shape)}")
    require(any(o.domain in ("", "ai.onnx") and o.version == 13 for o in model.opset_import),
            f"{name}: not opset 13")


def float16_inside(name, model):
    """Every initializer that carries weights is float16."""
    floats = [t.name for t in model.graph.initializer
              if t.data_type == onnx.TensorProto.FLOAT and np.prod(t.dims) > 16]
    require(not floats, f"{name}: float32 weights left: {floats[:3]}")


def qdq_placement(name, model):
    """Every convolution and matrix product reads its data and its weights
    through DequantizeLinear, its weights from int8 initializers. A product
    of two computed tensors (attention scores) has no weights and stays
    float."""
    producers = {o: n for n in model.graph.node for o in n.output}
    inits = {t.name: t for t in model.graph.initializer}

    def computed(name):
        source = producers.get(name)
        return name not in inits and not (source is not None and source.op_type == "DequantizeLinear"
                                          and source.input[0] in inits)

    weighted = [n for n in model.graph.node if n.op_type in ("Conv", "Gemm", "MatMul")
                and not (n.op_type == "MatMul" and computed(n.input[1]))]
    require(weighted, f"{name}: no convolution or matrix product")
    for node in weighted:
        for position in (0, 1):
            source = producers.get(node.input[position])
            require(source is not None and source.op_type == "DequantizeLinear",
                    f"{name}: {node.name} input {position} is not dequantized")
        weight = inits.get(producers[node.input[1]].input[0])
        require(weight is not None and weight.data_type == onnx.TensorProto.INT8,
                f"{name}: {node.name} weights are not int8 initializers")


def top_gap(scores):
    """Difference between the largest and the second largest value along
    the last axis."""
    top2 = np.sort(np.asarray(scores, np.float64), axis=-1)[..., -2:]
    return top2[..., 1] - top2[..., 0]
