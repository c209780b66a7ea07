#!/usr/bin/python3
"""Writes the small ONNX networks the backend tests load.

Usage: make_test_networks.py OUTPUT_DIR
"""

import json
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
# ONNX Runtime loads IR 8; fixing it keeps the files independent of the onnx version.
IR_VERSION = 8

# Indexed [channel][ky][kx]; every weight differs and no row, column or channel
# mirrors another, so a shifted crop, flipped axis or swapped channel changes the result.
CONV_KERNEL = [
    [[0.01, 0.02, 0.04], [0.05, 0.07, 0.08], [0.10, 0.11, 0.13]],
    [[0.14, 0.16, 0.03], [0.17, 0.19, 0.06], [0.20, 0.09, 0.12]],
    [[0.15, 0.18, 0.22], [0.25, 0.21, 0.24], [0.27, 0.23, 0.26]],
]
CONV_BIAS = 0.05
CONV_PADDING = 1

SMALL_SHAPE = [1, 4, 5, 3]


def float_tensor(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def constant(name, values, dtype=np.float32):
    return numpy_helper.from_array(np.asarray(values, dtype=dtype), name)


def save(model, path):
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model, full_check=True)
    onnx.save(model, str(path))


def make_model(graph):
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])


def conv_nhwc(size, batch):
    """NHWC image -> one-channel NHWC mask through a 3x3 zero-padded convolution."""
    kernel = np.asarray(CONV_KERNEL, dtype=np.float32).reshape(1, 3, 3, 3)
    nodes = [
        helper.make_node("Transpose", ["image"], ["image_nchw"], perm=[0, 3, 1, 2]),
        helper.make_node(
            "Conv",
            ["image_nchw", "kernel", "bias"],
            ["mask_nchw"],
            kernel_shape=[3, 3],
            pads=[CONV_PADDING] * 4,
        ),
        helper.make_node("Transpose", ["mask_nchw"], ["mask"], perm=[0, 2, 3, 1]),
    ]
    graph = helper.make_graph(
        nodes,
        f"conv_nhwc_{size}",
        [float_tensor("image", [batch, size, size, 3])],
        [float_tensor("mask", [batch, size, size, 1])],
        initializer=[constant("kernel", kernel), constant("bias", [CONV_BIAS])],
    )
    return make_model(graph)


def conv_description():
    return {"kernel": CONV_KERNEL, "bias": CONV_BIAS, "padding": CONV_PADDING}


def two_inputs():
    nodes = [
        helper.make_node("Mul", ["b", "two"], ["b2"]),
        helper.make_node("Add", ["a", "b2"], ["sum"]),
    ]
    graph = helper.make_graph(
        nodes,
        "two_inputs",
        [float_tensor("a", SMALL_SHAPE), float_tensor("b", SMALL_SHAPE)],
        [float_tensor("sum", SMALL_SHAPE)],
        initializer=[constant("two", 2.0)],
    )
    return make_model(graph)


def three_inputs():
    nodes = [
        helper.make_node("Mul", ["b", "two"], ["b2"]),
        helper.make_node("Mul", ["c", "three"], ["c3"]),
        helper.make_node("Add", ["a", "b2"], ["ab"]),
        helper.make_node("Add", ["ab", "c3"], ["out"]),
        helper.make_node("Sub", ["a", "c"], ["second"]),
    ]
    graph = helper.make_graph(
        nodes,
        "three_inputs",
        [float_tensor(name, SMALL_SHAPE) for name in ("a", "b", "c")],
        [float_tensor("out", SMALL_SHAPE), float_tensor("second", SMALL_SHAPE)],
        initializer=[constant("two", 2.0), constant("three", 3.0)],
    )
    return make_model(graph)


def nchw_out():
    n, h, w, c = SMALL_SHAPE
    graph = helper.make_graph(
        [helper.make_node("Transpose", ["image"], ["planes"], perm=[0, 3, 1, 2])],
        "nchw_out",
        [float_tensor("image", SMALL_SHAPE)],
        [float_tensor("planes", [n, c, h, w])],
    )
    return make_model(graph)


def flat_out():
    count = int(np.prod(SMALL_SHAPE))
    graph = helper.make_graph(
        [helper.make_node("Reshape", ["image", "flat_shape"], ["flat"])],
        "flat_out",
        [float_tensor("image", SMALL_SHAPE)],
        [float_tensor("flat", [count])],
        initializer=[constant("flat_shape", [count], dtype=np.int64)],
    )
    return make_model(graph)


def classes_nhwc(shape):
    graph = helper.make_graph(
        [helper.make_node("Mul", ["image", "ten"], ["classes"])],
        "classes_nhwc",
        [float_tensor("image", shape)],
        [float_tensor("classes", shape)],
        initializer=[constant("ten", 10.0)],
    )
    return make_model(graph)


def sliced_out(size, kept_shape, output_type=TensorProto.FLOAT):
    """A size x size NHWC image's first kept_shape samples along each axis (a
    crop, or an output without rows or channels), as output_type."""
    nodes = [helper.make_node("Slice", ["image", "starts", "ends"], ["kept"])]
    if output_type != TensorProto.FLOAT:
        nodes.append(helper.make_node("Cast", ["kept"], ["mask"], to=output_type))
    else:
        nodes[0].output[0] = "mask"
    graph = helper.make_graph(
        nodes,
        "sliced_out",
        [float_tensor("image", [1, size, size, 3])],
        [helper.make_tensor_value_info("mask", output_type, kept_shape)],
        initializer=[constant("starts", [0, 0, 0, 0], dtype=np.int64), constant("ends", kept_shape, dtype=np.int64)],
    )
    return make_model(graph)


def fails_at_one(size):
    """The NHWC image's first channel, as a one-channel mask, for samples below 1;
    a sample of 1 or more indexes past a one-element table, so the run fails
    inside ONNX Runtime with its own message."""
    nodes = [
        helper.make_node("Slice", ["image", "first", "second", "last_axis"], ["red"]),
        helper.make_node("ReduceMax", ["image"], ["largest"], keepdims=0),
        helper.make_node("Cast", ["largest"], ["index"], to=TensorProto.INT64),
        helper.make_node("Gather", ["table", "index"], ["offset"]),
        helper.make_node("Add", ["red", "offset"], ["mask"]),
    ]
    graph = helper.make_graph(
        nodes,
        "fails_at_one",
        [float_tensor("image", [1, size, size, 3])],
        [float_tensor("mask", [1, size, size, 1])],
        initializer=[
            constant("first", [0], dtype=np.int64),
            constant("second", [1], dtype=np.int64),
            constant("last_axis", [3], dtype=np.int64),
            constant("table", [0.0]),
        ],
    )
    return make_model(graph)


def write_json(data, path):
    path.write_text(json.dumps(data, indent=2) + "\n")


def main(argv):
    if len(argv) != 2:
        sys.exit(f"usage: {argv[0]} OUTPUT_DIR")
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)

    save(conv_nhwc(1152, 1), out / "conv_nhwc_1152.onnx")
    write_json(conv_description(), out / "conv_nhwc_1152.json")
    save(conv_nhwc(1152, "N"), out / "conv_nhwc_symbolic.onnx")
    save(conv_nhwc(64, 1), out / "conv_nhwc_64.onnx")
    write_json(conv_description(), out / "conv_nhwc_64.json")
    save(two_inputs(), out / "two_inputs.onnx")
    save(three_inputs(), out / "three_inputs.onnx")
    save(nchw_out(), out / "nchw_out.onnx")
    save(flat_out(), out / "flat_out.onnx")
    save(classes_nhwc(SMALL_SHAPE), out / "classes_nhwc.onnx")
    save(classes_nhwc([1, 64, 64, 3]), out / "classes_nhwc_64.onnx")
    save(sliced_out(64, [1, 48, 48, 1]), out / "cropped_out_64.onnx")
    save(sliced_out(64, [1, 64, 64, 0]), out / "no_channels_64.onnx")
    save(sliced_out(64, [1, 0, 64, 1]), out / "no_rows_64.onnx")
    save(sliced_out(64, [1, 64, 64, 1], TensorProto.INT32), out / "integer_out_64.onnx")
    save(fails_at_one(64), out / "fails_at_one_64.onnx")
    (out / "not_a_network.onnx").write_text("this file is not an ONNX network\n")


if __name__ == "__main__":
    main(sys.argv)
