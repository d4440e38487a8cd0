"""Runs an ONNX graph in torch, node by node.

The builder uses it to compute on exactly the graph it stores: activation
ranges for calibration are taken per ONNX tensor name, and the float16 and
QDQ graphs can be run (float16 by rounding every half-precision tensor
through torch.float16, computing in float32) to see what the rewrites lose
before any engine runs them. It covers the operators the builder's models
use; a workload whose model needs another adds it to OPS.
"""

import numpy as np
import onnx
import torch
import torch.nn.functional as F
from onnx import numpy_helper

FLOAT = onnx.TensorProto.FLOAT
FLOAT16 = onnx.TensorProto.FLOAT16

_TORCH_TYPES = {
    onnx.TensorProto.FLOAT: torch.float32,
    onnx.TensorProto.FLOAT16: torch.float16,
    onnx.TensorProto.DOUBLE: torch.float64,
    onnx.TensorProto.INT64: torch.int64,
    onnx.TensorProto.INT32: torch.int32,
    onnx.TensorProto.INT8: torch.int8,
    onnx.TensorProto.UINT8: torch.uint8,
    onnx.TensorProto.BOOL: torch.bool,
}


class Value:
    """A tensor in flight: half-precision tensors are held as float32 values
    that are exactly representable in float16, and flagged."""

    __slots__ = ("tensor", "half")

    def __init__(self, tensor, half=False):
        self.tensor = tensor
        self.half = half


def _attrs(node):
    return {a.name: onnx.helper.get_attribute_value(a) for a in node.attribute}


def _round_half(t):
    return t.to(torch.float16).to(torch.float32)


def _from_array(array):
    if array.dtype == np.float16:
        return Value(torch.from_numpy(array.astype(np.float32)), half=True)
    return Value(torch.from_numpy(array.copy()))


def _conv(node, x, w, b=None):
    a = _attrs(node)
    pads = list(a.get("pads", [0] * 4))
    dims = len(pads) // 2
    if a.get("auto_pad", b"NOTSET") not in (b"NOTSET", "NOTSET"):
        raise NotImplementedError("Conv auto_pad")
    begin, end = pads[:dims], pads[dims:]
    padding = 0
    if begin == end:
        padding = tuple(begin)
    else:
        spec = []
        for i in reversed(range(dims)):
            spec += [begin[i], end[i]]
        x = F.pad(x, spec)
    conv = F.conv2d if dims == 2 else F.conv1d
    return conv(x, w, b, stride=tuple(a.get("strides", [1] * dims)), padding=padding,
                dilation=tuple(a.get("dilations", [1] * dims)), groups=a.get("group", 1))


def _pool_padding(node, x, dims, fill):
    a = _attrs(node)
    pads = list(a.get("pads", [0] * (2 * dims)))
    begin, end = pads[:dims], pads[dims:]
    if begin == end:
        return x, tuple(begin)
    spec = []
    for i in reversed(range(dims)):
        spec += [begin[i], end[i]]
    return F.pad(x, spec, value=fill), 0


def _avg_pool(node, x):
    a = _attrs(node)
    k = tuple(a["kernel_shape"])
    x, padding = _pool_padding(node, x, len(k), 0.0)
    return F.avg_pool2d(x, k, tuple(a.get("strides", [1] * len(k))), padding,
                        ceil_mode=bool(a.get("ceil_mode", 0)),
                        count_include_pad=bool(a.get("count_include_pad", 0)))


def _max_pool(node, x):
    a = _attrs(node)
    k = tuple(a["kernel_shape"])
    x, padding = _pool_padding(node, x, len(k), float("-inf"))
    return F.max_pool2d(x, k, tuple(a.get("strides", [1] * len(k))), padding,
                        dilation=tuple(a.get("dilations", [1] * len(k))),
                        ceil_mode=bool(a.get("ceil_mode", 0)))


def _gemm(node, a_, b_, c=None):
    a = _attrs(node)
    if a.get("transA", 0):
        a_ = a_.t()
    if a.get("transB", 0):
        b_ = b_.t()
    y = a.get("alpha", 1.0) * (a_ @ b_)
    if c is not None:
        y = y + a.get("beta", 1.0) * c
    return y


def _reshape(node, x, shape):
    shape = [int(s) for s in shape.tolist()]
    shape = [x.shape[i] if s == 0 else s for i, s in enumerate(shape)]
    return x.reshape(shape)


def _resize(node, x, roi=None, scales=None, sizes=None):
    a = _attrs(node)
    mode = a.get("mode", b"nearest")
    mode = mode.decode() if isinstance(mode, bytes) else mode
    transform = a.get("coordinate_transformation_mode", b"half_pixel")
    transform = transform.decode() if isinstance(transform, bytes) else transform
    if sizes is not None and sizes.numel() > 0:
        size = [int(s) for s in sizes.tolist()[2:]]
    else:
        size = [int(np.floor(d * float(s))) for d, s in zip(x.shape[2:], scales.tolist()[2:])]
    if mode == "linear":
        if transform == "align_corners":
            return F.interpolate(x, size=size, mode="bilinear", align_corners=True)
        if transform in ("half_pixel", "pytorch_half_pixel"):
            return F.interpolate(x, size=size, mode="bilinear", align_corners=False)
    if mode == "nearest" and transform == "asymmetric":
        return F.interpolate(x, size=size, mode="nearest")
    raise NotImplementedError(f"Resize mode {mode} with {transform}")


def _axis_shape(x, scale, axis):
    if scale.dim() == 0 or scale.numel() == 1:
        return scale.reshape(())
    shape = [1] * x.dim()
    shape[axis] = scale.numel()
    return scale.reshape(shape)


def _quantize(node, x, scale, zero_point=None):
    axis = _attrs(node).get("axis", 1)
    zp_dtype = zero_point.dtype if zero_point is not None else torch.uint8
    lo, hi = (-128, 127) if zp_dtype == torch.int8 else (0, 255)
    zp = 0 if zero_point is None else _axis_shape(x, zero_point.to(torch.float32), axis)
    q = torch.round(x / _axis_shape(x, scale, axis)) + zp  # round half to even, as the operator asks
    return q.clamp(lo, hi).to(zp_dtype)


def _dequantize(node, x, scale, zero_point=None):
    axis = _attrs(node).get("axis", 1)
    zp = 0 if zero_point is None else _axis_shape(x, zero_point.to(torch.float32), axis)
    return (x.to(torch.float32) - zp) * _axis_shape(x, scale.to(torch.float32), axis)


def _slice(node, x, starts, ends, axes=None, steps=None):
    starts, ends = starts.tolist(), ends.tolist()
    axes = list(range(len(starts))) if axes is None else axes.tolist()
    steps = [1] * len(starts) if steps is None else steps.tolist()
    index = [slice(None)] * x.dim()
    for s, e, ax, st in zip(starts, ends, axes, steps):
        if st != 1:
            raise NotImplementedError("Slice with steps")
        n = x.shape[ax]
        s = max(0, min(n, s + n if s < 0 else s))
        e = max(0, min(n, e + n if e < 0 else e))
        index[ax] = slice(s, e)
    return x[tuple(index)]


def _cast(node, x):
    to = _attrs(node)["to"]
    if to == FLOAT16:
        return Value(_round_half(x.to(torch.float32)), half=True)
    return Value(x.to(_TORCH_TYPES[to]))


# Operators: name -> function(node, *input tensors) -> tensor. Optional
# inputs given as "" arrive as None.
OPS = {
    "Add": lambda n, a, b: a + b,
    "Sub": lambda n, a, b: a - b,
    "Mul": lambda n, a, b: a * b,
    "Div": lambda n, a, b: a / b,
    "Relu": lambda n, x: F.relu(x),
    "LeakyRelu": lambda n, x: F.leaky_relu(x, _attrs(n).get("alpha", 0.01)),
    "Sigmoid": lambda n, x: torch.sigmoid(x),
    "Tanh": lambda n, x: torch.tanh(x),
    "Erf": lambda n, x: torch.erf(x),
    "Sqrt": lambda n, x: torch.sqrt(x),
    "Clip": lambda n, x, lo=None, hi=None: x.clamp(
        None if lo is None else float(lo), None if hi is None else float(hi)),
    "Conv": _conv,
    "AveragePool": _avg_pool,
    "MaxPool": _max_pool,
    "GlobalAveragePool": lambda n, x: x.mean(dim=tuple(range(2, x.dim())), keepdim=True),
    "Gemm": _gemm,
    "MatMul": lambda n, a, b: a @ b,
    "Softmax": lambda n, x: torch.softmax(x, _attrs(n).get("axis", -1)),
    "Transpose": lambda n, x: x.permute(*_attrs(n).get("perm", list(reversed(range(x.dim()))))),
    "Reshape": _reshape,
    "Flatten": lambda n, x: x.reshape(int(np.prod(x.shape[:_attrs(n).get("axis", 1)])), -1),
    "Concat": lambda n, *xs: torch.cat(xs, _attrs(n)["axis"]),
    "Expand": lambda n, x, shape: x * torch.ones([int(s) for s in shape.tolist()], dtype=x.dtype),
    "Shape": lambda n, x: torch.tensor(list(x.shape), dtype=torch.int64),
    "Gather": lambda n, x, i: torch.index_select(x, _attrs(n).get("axis", 0), i.reshape(-1)).reshape(
        list(x.shape[:_attrs(n).get("axis", 0)]) + list(i.shape) + list(x.shape[_attrs(n).get("axis", 0) + 1:])),
    "Unsqueeze": lambda n, x, axes: x.reshape(_unsqueezed(list(x.shape), axes.tolist())),
    "Squeeze": lambda n, x, axes=None: x.squeeze() if axes is None else _squeeze(x, axes.tolist()),
    "Slice": _slice,
    "Identity": lambda n, x: x,
    "ReduceMean": lambda n, x: x.mean(dim=tuple(_attrs(n)["axes"]), keepdim=bool(_attrs(n).get("keepdims", 1))),
    "Resize": _resize,
    "QuantizeLinear": _quantize,
    "DequantizeLinear": _dequantize,
}


def _unsqueezed(shape, axes):
    rank = len(shape) + len(axes)
    for axis in sorted(a + rank if a < 0 else a for a in axes):
        shape.insert(axis, 1)
    return shape


def _squeeze(x, axes):
    for axis in sorted((a + x.dim() if a < 0 else a for a in axes), reverse=True):
        x = x.squeeze(axis)
    return x


class GraphRunner:
    """Evaluates one model. run() takes a dict of input name to numpy array
    and returns the outputs as numpy arrays (float16 outputs as float32)."""

    def __init__(self, model):
        self.model = model
        self.graph = model.graph
        self.constants = {t.name: _from_array(numpy_helper.to_array(t)) for t in self.graph.initializer}
        # Index of the last node that reads each tensor, so tensors can be
        # dropped as soon as nothing needs them (large models at large sizes).
        keep = {o.name for o in self.graph.output}
        self.last_use = {}
        for index, node in enumerate(self.graph.node):
            for name in node.input:
                if name and name not in keep and name not in self.constants:
                    self.last_use[name] = index

    @staticmethod
    def single(node, inputs):
        """Runs one node on numpy inputs; returns its outputs as numpy arrays
        (float16 results as float16)."""
        values = {name: _from_array(array) for name, array in inputs.items()}
        results = GraphRunner._run_node(node, values)
        return [r.tensor.numpy().astype(np.float16) if r.half else r.tensor.numpy() for r in results]

    def run(self, inputs, observe=None):
        """observe(name, tensor), when given, sees every graph input and
        every node output."""
        values = dict(self.constants)
        for graph_input in self.graph.input:
            if graph_input.name in inputs:
                value = Value(torch.from_numpy(np.ascontiguousarray(inputs[graph_input.name])))
                values[graph_input.name] = value
                if observe is not None:
                    observe(graph_input.name, value.tensor)
        for index, node in enumerate(self.graph.node):
            results = self._run_node(node, values)
            for name in node.input:
                if self.last_use.get(name) == index:
                    values.pop(name, None)
            for name, result in zip(node.output, results):
                values[name] = result
                if observe is not None:
                    observe(name, result.tensor)
        return [values[o.name].tensor.numpy() for o in self.graph.output]

    @staticmethod
    def _run_node(node, values):
        if node.op_type == "Constant":
            return [_from_array(numpy_helper.to_array(_attrs(node)["value"]))]
        args = [values[name] if name else None for name in node.input]
        if node.op_type == "Cast":
            return [_cast(node, args[0].tensor)]
        op = OPS.get(node.op_type)
        if op is None:
            raise NotImplementedError(f"operator {node.op_type} ({node.name})")
        half = any(a is not None and a.half for a in args) and node.op_type not in (
            "QuantizeLinear", "Shape")
        result = op(node, *[None if a is None else a.tensor for a in args])
        results = result if isinstance(result, (tuple, list)) else [result]
        out = []
        for r in results:
            if half and r.is_floating_point():
                r = _round_half(r)
            out.append(Value(r, half and r.is_floating_point()))
        return out


class RangeObserver:
    """Collects, over several runs, the smallest and largest value of every
    float tensor: the MinMax calibration of the int8 scales."""

    def __init__(self):
        self.ranges = {}

    def __call__(self, name, tensor):
        if not tensor.is_floating_point() or tensor.numel() == 0:
            return
        lo, hi = (float(v) for v in torch.aminmax(tensor))
        if name in self.ranges:
            old_lo, old_hi = self.ranges[name]
            lo, hi = min(lo, old_lo), max(hi, old_hi)
        self.ranges[name] = (lo, hi)
