"""From a torch model to the stored ONNX file, and the figures of a model."""

import io
import warnings

import numpy as np
import onnx
import torch
from onnx import numpy_helper, shape_inference

OPSET = 13
PRODUCER = "orvalis asset builder"


def export(model, example, input_name="input", output_names=("output",)):
    """Exports model (in eval mode, batch norms folded into the convolutions)
    at opset 13 with fixed shapes; returns the checked ModelProto. A model
    of several inputs takes a tuple of examples and a list of names."""
    model.eval()
    input_names = [input_name] if isinstance(input_name, str) else list(input_name)
    buffer = io.BytesIO()
    with warnings.catch_warnings():
        # The exporter's note on prim::Constant shapes: every shape here is
        # fixed, and fold_constants computes what depends on them.
        warnings.filterwarnings("ignore", message="The shape inference of prim::Constant")
        torch.onnx.export(model, example, buffer, opset_version=OPSET, input_names=input_names,
                          output_names=list(output_names), do_constant_folding=True,
                          training=torch.onnx.TrainingMode.EVAL)
    proto = onnx.load_from_string(buffer.getvalue())
    leftover = sorted({n.op_type for n in proto.graph.node} & {"BatchNormalization", "Dropout"})
    if leftover:
        raise RuntimeError(f"export left training operators in the graph: {leftover}")
    proto = pin_shapes(proto)
    unknown = unknown_shapes(proto)
    if unknown:
        raise RuntimeError(f"export left tensors of unknown shape: {unknown[:5]}")
    return finish(proto)


def pin_shapes(proto):
    """Infers shapes and folds what they fix, again until nothing more
    folds: a size computed from a shape that an earlier fold made known
    (an upsampling to a tensor's own size after another one) becomes a
    constant too, and every tensor gets its fixed shape."""
    while True:
        count = len(proto.graph.node)
        proto = fold_constants(shape_inference.infer_shapes(proto))
        if len(proto.graph.node) == count:
            return shape_inference.infer_shapes(proto)


def unknown_shapes(proto):
    """Names of the tensors that nodes write whose shape is not fully known."""
    shapes = _shapes(proto)
    return [name for node in proto.graph.node for name in node.output
            if name and (name not in shapes or any(d is None for d in shapes[name]))]


# Operators computed at build time when all their inputs are known.
_FOLDABLE = {"Shape", "Slice", "Concat", "Gather", "Unsqueeze", "Squeeze", "Cast", "Reshape",
             "Add", "Sub", "Mul", "Div", "Constant", "Identity"}


def fold_constants(proto):
    """Computes what the export left to run time but is fixed: shapes of
    fixed-size tensors and the arithmetic on them (Resize sizes, Expand
    shapes), constants, and aliases of weights. The results become
    initializers; weights shared through Identity nodes are read under
    one name."""
    from . import graph_eval

    graph = proto.graph
    static = {}
    for info in list(graph.value_info) + list(graph.input):
        dims = info.type.tensor_type.shape.dim
        if dims and all(d.HasField("dim_value") for d in dims):
            static[info.name] = [d.dim_value for d in dims]
    initializers = {t.name: t for t in graph.initializer}
    known = {name: numpy_helper.to_array(t) for name, t in initializers.items()}
    alias = {}
    kept = []
    for node in graph.node:
        node.input[:] = [alias.get(name, name) for name in node.input]
        if node.op_type == "Identity" and node.input[0] in initializers:
            alias[node.output[0]] = node.input[0]
            continue
        if node.op_type == "Shape" and node.input[0] in static:
            known[node.output[0]] = np.array(static[node.input[0]], np.int64)
            continue
        if node.op_type in _FOLDABLE and all(not name or name in known for name in node.input):
            runner = graph_eval.GraphRunner.single(node, {n: known[n] for n in node.input if n})
            for name, value in zip(node.output, runner):
                known[name] = value
            continue
        kept.append(node)
    for output in graph.output:
        if output.name in alias:
            raise RuntimeError(f"output {output.name} is a weight")
    used = {name for node in kept for name in node.input} | {o.name for o in graph.output}
    new_initializers = [numpy_helper.from_array(np.asarray(known[name]), name)
                        for name in sorted(used) if name in known and name not in initializers]
    del graph.node[:]
    graph.node.extend(kept)
    remaining = [t for t in graph.initializer if t.name in used]
    del graph.initializer[:]
    graph.initializer.extend(remaining + new_initializers)
    return proto


def finish(proto):
    """Gives a model the builder's producer name, drops doc strings, infers
    shapes and runs the checker."""
    proto.producer_name = PRODUCER
    proto.producer_version = ""
    proto.doc_string = ""
    proto.graph.doc_string = ""
    for node in proto.graph.node:
        node.doc_string = ""
    del proto.graph.value_info[:]
    proto = shape_inference.infer_shapes(proto)
    onnx.checker.check_model(proto)
    return proto


def parameter_count(module):
    """Trainable parameters and batch-norm affine terms of the torch model,
    as architectures are usually counted."""
    return int(sum(p.numel() for p in module.parameters()))


def _shapes(proto):
    """{tensor name: shape} of the graph's edges, inferred values and
    initializers; a dimension that is not a known size is None."""
    shapes = {}
    for info in list(proto.graph.value_info) + list(proto.graph.input) + list(proto.graph.output):
        dims = info.type.tensor_type.shape.dim
        shapes[info.name] = [d.dim_value if d.HasField("dim_value") and d.dim_value > 0 else None for d in dims]
    for init in proto.graph.initializer:
        shapes[init.name] = list(init.dims)
    return shapes


def multiply_adds(proto):
    """Multiply-adds of one inference: convolutions and matrix products
    (the work that dominates; element-wise operators are not counted).
    Raises RuntimeError for an operand of unknown shape, which would
    otherwise count as nothing."""
    shapes = _shapes(proto)

    def shape(node, name):
        dims = shapes.get(name)
        if dims is None or any(d is None for d in dims):
            raise RuntimeError(f"{node.op_type} {node.name}: {name} has no fixed shape ({dims})")
        return dims

    total = 0
    for node in proto.graph.node:
        if node.op_type in ("Conv", "ConvTranspose"):
            weight = shape(node, node.input[1])
            counted = node.output[0] if node.op_type == "Conv" else node.input[0]
            total += int(np.prod(shape(node, counted))) * int(np.prod(weight[1:]))
        elif node.op_type in ("Gemm", "MatMul"):
            a = shape(node, node.input[0])
            k = a[0] if node.op_type == "Gemm" and any(
                at.name == "transA" and at.i for at in node.attribute) else a[-1]
            total += int(np.prod(shape(node, node.output[0]))) * int(k)
    return total


def serialize(proto):
    return proto.SerializeToString()
