#!/usr/bin/python3
"""Writes the small ONNX models that the interpreter tests and benchmarks run.

    make_test_models.py OUT_DIR

Every model is built here from code with onnx.helper; the weights of the
convolution net come from a seeded generator, so a second run writes the same
bytes. Models (all opset 13):

  add.onnx             x float[2,3] -> y = x + 1
  float16.onnx         h float16[1,4] -> doubled = h * 2
  int8.onnx            q int8[4] -> negated = -q
  two_in_two_out.onnx  x float[2,3], indices int32[2] -> rows = x[indices], sum = x + x
  dynamic.onnx         x float[batch,4] -> y = relu(x)
  uint8.onnx           u uint8[4] -> v = u
  sequence.onnx        s sequence<float> -> n = length(s)
  corrupt.onnx         the first half of add.onnx
  mobilenet.onnx       input float[1,3,224,224] -> probabilities float[1,1000]:
                       a MobileNet (v1, width 1.0) of 4.2 million weights
  gemm_f32.onnx        x float[128,128] -> y = x W + b, W float[128,512], b float[512]
  gemm_f16.onnx        the same in float16: the matrix product with bias of the
                       transformer layers in the half-precision text models
"""

import os
import sys

try:
    import numpy as np
    import onnx
    from onnx import TensorProto, helper, numpy_helper
except ImportError as error:  # pragma: no cover
    sys.exit(f"make_test_models.py: {error}; scripts/setup.sh installs python3-onnx and python3-numpy")

OPSET = [helper.make_opsetid("", 13)]
IR_VERSION = 7


def model(nodes, inputs, outputs, initializers=()):
    graph = helper.make_graph(nodes, "test", inputs, outputs, initializer=list(initializers))
    made = helper.make_model(graph, opset_imports=OPSET, producer_name="orvalis-test-models")
    made.ir_version = IR_VERSION
    onnx.checker.check_model(made)
    return made.SerializeToString()


def tensor(name, elem_type, shape):
    return helper.make_tensor_value_info(name, elem_type, shape)


def add():
    one = numpy_helper.from_array(np.array(1.0, dtype=np.float32), "one")
    return model([helper.make_node("Add", ["x", "one"], ["y"])],
                 [tensor("x", TensorProto.FLOAT, [2, 3])], [tensor("y", TensorProto.FLOAT, [2, 3])], [one])


def float16():
    two = numpy_helper.from_array(np.array(2.0, dtype=np.float16), "two")
    return model([helper.make_node("Mul", ["h", "two"], ["doubled"])],
                 [tensor("h", TensorProto.FLOAT16, [1, 4])], [tensor("doubled", TensorProto.FLOAT16, [1, 4])],
                 [two])


def int8():
    return model([helper.make_node("Neg", ["q"], ["negated"])],
                 [tensor("q", TensorProto.INT8, [4])], [tensor("negated", TensorProto.INT8, [4])])


def two_in_two_out():
    return model([helper.make_node("Gather", ["x", "indices"], ["rows"], axis=0),
                  helper.make_node("Add", ["x", "x"], ["sum"])],
                 [tensor("x", TensorProto.FLOAT, [2, 3]), tensor("indices", TensorProto.INT32, [2])],
                 [tensor("rows", TensorProto.FLOAT, [2, 3]), tensor("sum", TensorProto.FLOAT, [2, 3])])


def dynamic():
    return model([helper.make_node("Relu", ["x"], ["y"])],
                 [tensor("x", TensorProto.FLOAT, ["batch", 4])], [tensor("y", TensorProto.FLOAT, ["batch", 4])])


def uint8():
    return model([helper.make_node("Identity", ["u"], ["v"])],
                 [tensor("u", TensorProto.UINT8, [4])], [tensor("v", TensorProto.UINT8, [4])])


def sequence():
    return model([helper.make_node("SequenceLength", ["s"], ["n"])],
                 [helper.make_tensor_sequence_value_info("s", TensorProto.FLOAT, None)],
                 [tensor("n", TensorProto.INT64, [])])


def mobilenet():
    rng = np.random.default_rng(20240917)
    nodes, weights = [], []
    low = numpy_helper.from_array(np.array(0.0, dtype=np.float32), "relu6_low")
    high = numpy_helper.from_array(np.array(6.0, dtype=np.float32), "relu6_high")
    weights += [low, high]

    def conv(name, source, channels_in, channels_out, kernel, stride, group):
        fan_in = channels_in // group * kernel * kernel
        w = rng.normal(0.0, np.sqrt(2.0 / fan_in), (channels_out, channels_in // group, kernel, kernel))
        b = rng.normal(0.0, 0.01, channels_out)
        weights.append(numpy_helper.from_array(w.astype(np.float32), f"{name}_w"))
        weights.append(numpy_helper.from_array(b.astype(np.float32), f"{name}_b"))
        pad = kernel // 2
        nodes.append(helper.make_node("Conv", [source, f"{name}_w", f"{name}_b"], [f"{name}_conv"],
                                      kernel_shape=[kernel, kernel], strides=[stride, stride],
                                      pads=[pad] * 4, group=group))
        nodes.append(helper.make_node("Clip", [f"{name}_conv", "relu6_low", "relu6_high"], [name]))
        return name

    x = conv("stem", "input", 3, 32, 3, 2, 1)
    blocks = [(32, 64, 1), (64, 128, 2), (128, 128, 1), (128, 256, 2), (256, 256, 1), (256, 512, 2)]
    blocks += [(512, 512, 1)] * 5 + [(512, 1024, 2), (1024, 1024, 1)]
    for i, (channels_in, channels_out, stride) in enumerate(blocks):
        x = conv(f"dw{i}", x, channels_in, channels_in, 3, stride, channels_in)
        x = conv(f"pw{i}", x, channels_in, channels_out, 1, 1, 1)
    nodes.append(helper.make_node("GlobalAveragePool", [x], ["pooled"]))
    nodes.append(helper.make_node("Flatten", ["pooled"], ["features"]))
    fc_w = rng.normal(0.0, np.sqrt(1.0 / 1024), (1000, 1024)).astype(np.float32)
    weights.append(numpy_helper.from_array(fc_w, "fc_w"))
    weights.append(numpy_helper.from_array(np.zeros(1000, dtype=np.float32), "fc_b"))
    nodes.append(helper.make_node("Gemm", ["features", "fc_w", "fc_b"], ["logits"], transB=1))
    nodes.append(helper.make_node("Softmax", ["logits"], ["probabilities"], axis=1))
    return model(nodes, [tensor("input", TensorProto.FLOAT, [1, 3, 224, 224])],
                 [tensor("probabilities", TensorProto.FLOAT, [1, 1000])], weights)


def gemm(elem_type, dtype):
    rng = np.random.default_rng(20240918)
    w = numpy_helper.from_array(rng.normal(0.0, 0.088, (128, 512)).astype(dtype), "w")
    b = numpy_helper.from_array(rng.normal(0.0, 0.01, 512).astype(dtype), "b")
    return model([helper.make_node("MatMul", ["x", "w"], ["product"]),
                  helper.make_node("Add", ["product", "b"], ["y"])],
                 [tensor("x", elem_type, [128, 128])], [tensor("y", elem_type, [128, 512])], [w, b])


def write(out_dir, name, data):
    path = os.path.join(out_dir, name)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_models.py OUT_DIR")
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    add_bytes = add()
    models = {
        "add.onnx": add_bytes,
        "float16.onnx": float16(),
        "int8.onnx": int8(),
        "two_in_two_out.onnx": two_in_two_out(),
        "dynamic.onnx": dynamic(),
        "uint8.onnx": uint8(),
        "sequence.onnx": sequence(),
        "corrupt.onnx": add_bytes[: len(add_bytes) // 2],
        "mobilenet.onnx": mobilenet(),
        "gemm_f32.onnx": gemm(TensorProto.FLOAT, np.float32),
        "gemm_f16.onnx": gemm(TensorProto.FLOAT16, np.float16),
    }
    for name, data in models.items():
        write(out_dir, name, data)


if __name__ == "__main__":
    main()
