"""The half-precision rewrite: float16 weights and computation inside,
float32 at the edges.

Every float32 initializer, constant and intermediate tensor becomes float16;
each graph input gets a Cast to float16 right after it and each graph output
a Cast back to float32 right before it, so callers feed and read float32 as
with the single-precision model.
"""

import copy

import numpy as np
import onnx
from onnx import helper, numpy_helper

from . import export

FLOAT = onnx.TensorProto.FLOAT
FLOAT16 = onnx.TensorProto.FLOAT16

# Inputs that the operator schemas require in float32 whatever the data
# type is, as (operator, input position). A constant feeding one stays float32.
FLOAT32_INPUTS = {
    ("Resize", 1),  # roi
    ("Resize", 2),  # scales
}


def convert(model):
    """Returns a new ModelProto: the float16 form of model (a float32 model)."""
    model = copy.deepcopy(model)
    graph = model.graph

    keep32 = set()
    for node in graph.node:
        for position, name in enumerate(node.input):
            if name and (node.op_type, position) in FLOAT32_INPUTS:
                keep32.add(name)
    shared = _names_read_elsewhere(graph, keep32)
    if shared:
        raise RuntimeError(f"float32-only inputs also feed other operators: {sorted(shared)}")

    for index, init in enumerate(graph.initializer):
        if init.data_type == FLOAT and init.name not in keep32:
            graph.initializer[index].CopyFrom(_to_half(init))

    for node in graph.node:
        if node.op_type == "Constant" and node.output[0] not in keep32:
            for attr in node.attribute:
                if attr.name == "value" and attr.t.data_type == FLOAT:
                    attr.t.CopyFrom(_to_half(attr.t))
        elif node.op_type == "Cast":
            for attr in node.attribute:
                if attr.name == "to" and attr.i == FLOAT:
                    attr.i = FLOAT16

    casts_in = []
    for graph_input in graph.input:
        if graph_input.type.tensor_type.elem_type != FLOAT:
            continue
        half_name = graph_input.name + "_f16"
        _rename_reads(graph, graph_input.name, half_name)
        casts_in.append(helper.make_node("Cast", [graph_input.name], [half_name],
                                         name=graph_input.name + "_to_f16", to=FLOAT16))
    casts_out = []
    for graph_output in graph.output:
        if graph_output.type.tensor_type.elem_type != FLOAT:
            continue
        half_name = graph_output.name + "_f16"
        for node in graph.node:
            node.output[:] = [half_name if o == graph_output.name else o for o in node.output]
        _rename_reads(graph, graph_output.name, half_name)
        casts_out.append(helper.make_node("Cast", [half_name], [graph_output.name],
                                          name=graph_output.name + "_to_f32", to=FLOAT))

    nodes = casts_in + list(graph.node) + casts_out
    del graph.node[:]
    graph.node.extend(nodes)
    return export.finish(model)


# Constants are clamped into float16's range as the usual float16
# converters do, keeping their signs: a non-zero magnitude below the
# smallest positive float16 (2^-24, a subnormal) becomes that value instead
# of 0, so a LayerNorm epsilon of 1e-12 still keeps a division away from
# zero; a finite magnitude above the largest finite float16 becomes that
# value instead of infinity. Zeros, infinities and NaN stay what they are.
SMALLEST = np.float32(2.0 ** -24)
LARGEST = np.float32(65504.0)


def to_half(array):
    """The float32 array as float16, clamped into float16's range."""
    array = np.asarray(array, np.float32)
    magnitude = np.abs(array)
    clamped = np.where((magnitude > 0) & (magnitude < SMALLEST), np.copysign(SMALLEST, array), array)
    clamped = np.where(np.isfinite(array) & (magnitude > LARGEST), np.copysign(LARGEST, array), clamped)
    return clamped.astype(np.float16)


def _to_half(tensor):
    return numpy_helper.from_array(to_half(numpy_helper.to_array(tensor)), tensor.name)


def _rename_reads(graph, old, new):
    for node in graph.node:
        node.input[:] = [new if name == old else name for name in node.input]


def _names_read_elsewhere(graph, names):
    shared = set()
    for node in graph.node:
        for position, name in enumerate(node.input):
            if name in names and (node.op_type, position) not in FLOAT32_INPUTS:
                shared.add(name)
    return shared
