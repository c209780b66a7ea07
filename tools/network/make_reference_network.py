#!/usr/bin/python3
"""Builds the reference retouching network: dodge and burn with analytically set weights.

On cells of 4 x 4 pixels, limited to the range 0 to 1, it finds skin by colour, estimates the local skin level with a
robust skin-weighted box mean, and outputs the tone curve amount that moves each cell's
luma to that level, except on strong features; negligible amounts become exactly 0, and the map is then
resized to the tile.

Usage: make_reference_network.py OUTPUT.onnx
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13
IR_VERSION = 8

TILE = 1152
CELL = 4

# BT.601 luma.
LUMA = np.array([0.299, 0.587, 0.114], dtype=np.float32)

# In cells: the skin level spans 68 pixels, wider than a blemish, narrower than a small face.
BOX_RADIUS = 8
# Keeps every weight positive so that a box without skin still has a mean.
WEIGHT_FLOOR = 0.001
AGREEMENT_FLOOR = 1e-6
# Relative deviation from the local skin level beyond which a cell stops counting
# towards that level: spots and features do not pull the level their way.
ROBUST_WIDTH = 0.1
ROBUST_PASSES = 2
# Offset of the relative deviations, so that dark skin does not divide by almost zero.
LEVEL_OFFSET = 0.05
# Softens the division where the tone curve barely moves a sample.
SLOPE_FLOOR = 0.02
# The default Sensitivity of 75 % times this gain cancels a deviation almost fully.
GAIN = 1.3
# A full step of the tone curve at Sensitivity 100.
LIMIT = 0.5
# Relative deviation at which a feature counts as strong (a pupil, a nostril) and is kept.
FEATURE_SCALE = 0.3
# Cells whose skin gate is below this are not skin at all and get no correction:
# the gate's sigmoids never reach 0, and beside a strong edge a grey cell's tiny
# gate still weighs a large shift. The step it leaves in the map is at most
# LIMIT x SKIN_FLOOR, an eighth of an 8-bit level.
SKIN_FLOOR = 0.001
# Corrections smaller than this are exactly 0: rounding leaves amounts of about
# 1e-6 where nothing is to be done, which would still move untouched pixels down
# one level in the truncating 8-bit output. At the strongest controls an amount m moves a sample
# by at most |m|, so this stays well below one 16-bit level (3.05e-5).
DEAD_ZONE = 4e-6


class Graph:
    """Nodes and initializers of a graph under construction, with generated names."""

    def __init__(self):
        self.nodes = []
        self.initializers = []
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, values, dtype=np.float32):
        name = self.name("c")
        self.initializers.append(numpy_helper.from_array(np.asarray(values, dtype=dtype), name))
        return name

    def op(self, op_type, inputs, **attributes):
        output = self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [output], **attributes))
        return output

    def mul(self, a, b):
        return self.op("Mul", [a, b])

    def add(self, a, b):
        return self.op("Add", [a, b])

    def sub(self, a, b):
        return self.op("Sub", [a, b])

    def div(self, a, b):
        return self.op("Div", [a, b])

    def scalar(self, value):
        return self.const(np.float32(value))

    def pointwise(self, x, weights, bias):
        """1 x 1 convolution: out[k] = sum_c weights[k][c] x[c] + bias[k]."""
        weights = np.asarray(weights, dtype=np.float32)
        kernel = weights.reshape(weights.shape[0], weights.shape[1], 1, 1)
        return self.op("Conv", [x, self.const(kernel), self.const(np.asarray(bias, dtype=np.float32))])

    def box_mean(self, x, radius):
        """Mean over the (2 radius + 1)^2 square, zeros counted outside, each channel alone."""
        size = 2 * radius + 1
        x = self.op("AveragePool", [x], kernel_shape=[1, size], pads=[0, radius, 0, radius],
                    count_include_pad=1)
        return self.op("AveragePool", [x], kernel_shape=[size, 1], pads=[radius, 0, radius, 0],
                       count_include_pad=1)

    def channel(self, x, index):
        return self.op("Slice", [x, self.const([index], np.int64), self.const([index + 1], np.int64),
                                 self.const([1], np.int64)])


def skin_gate(g, rgb, y):
    """Product of sigmoid windows on luma-normalised chroma, where skin of any depth
    looks alike, and on luma."""
    chroma = g.pointwise(rgb, [[1, -1, 0], [0, 1, -1]], [0, 0])
    features = g.op("Concat", [g.div(chroma, g.add(y, g.scalar(0.02))), y], axis=1)
    # Each row: slope * (feature - threshold) on u = (R-G)/(Y+0.02), v = (G-B)/(Y+0.02) and Y.
    windows = g.pointwise(features, [
        [100, 0, 0],     # u > 0.095: not grey, white or warm grey
        [-40, -40, 0],   # u + v < 0.76: not orange, brick or varnished wood
        [-20, 80, 0],    # v > u / 4: not red or pink lips
        [100, -100, 0],  # v < u + 0.03: not yellow, beige or blond
        [0, -60, 0],     # v < 0.29: not tan leather
        [0, 0, 80],      # Y > 0.105: not dark hair
    ], [-100 * 0.095, 40 * 0.76, 0, 100 * 0.03, 60 * 0.29, -80 * 0.105])
    return g.op("ReduceProd", [g.op("Sigmoid", [windows])], axes=[1], keepdims=1)


def erode(g, x):
    """Minimum over the 3 x 3 neighbourhood."""
    pooled = g.op("MaxPool", [g.op("Neg", [x])], kernel_shape=[3, 3], pads=[1, 1, 1, 1])
    return g.op("Neg", [pooled])


def weighted_mean(g, weight, y):
    sums = g.box_mean(g.op("Concat", [g.mul(weight, y), weight], axis=1), BOX_RADIUS)
    return g.div(g.channel(sums, 0), g.channel(sums, 1))


def relative_deviation(g, y, level):
    return g.div(g.sub(y, level), g.add(level, g.scalar(LEVEL_OFFSET)))


def skin_level(g, weight, y):
    """Robust local mean of Y over skin: cells far from the running estimate drop out."""
    level = weighted_mean(g, weight, y)
    for _ in range(ROBUST_PASSES):
        deviation = g.div(relative_deviation(g, y, level), g.scalar(ROBUST_WIDTH))
        agreement = g.op("Exp", [g.op("Neg", [g.mul(deviation, deviation)])])
        level = weighted_mean(g, g.add(g.mul(weight, agreement), g.scalar(AGREEMENT_FLOOR)), y)
    return level


def cancelling_amount(g, rgb, shift):
    """The amount whose tone curve step moves Y by `shift`, lightening or darkening."""
    root = g.op("Sqrt", [rgb])
    lift = g.pointwise(g.sub(root, rgb), [LUMA], [0])
    drop = g.pointwise(g.sub(rgb, g.mul(rgb, rgb)), [LUMA], [0])
    two = g.scalar(2.0)
    floor = g.scalar(SLOPE_FLOOR)
    up = g.div(g.op("Relu", [shift]), g.add(g.mul(two, lift), floor))
    down = g.div(g.op("Relu", [g.op("Neg", [shift])]), g.add(g.mul(two, drop), floor))
    return g.sub(up, down)


def feature_keep(g, y, level):
    """Near 0 on and beside strong features, 1 on spots and texture."""
    relative = g.div(relative_deviation(g, y, level), g.scalar(FEATURE_SCALE))
    squared = g.mul(relative, relative)
    return erode(g, g.op("Exp", [g.op("Neg", [g.mul(squared, squared)])]))


def build():
    g = Graph()
    # The tile's rows as one plane of interleaved samples; a strided convolution takes
    # the mean of each 4 x 4 block per colour and leaves the cells channels-first.
    plane = g.op("Reshape", ["image", g.const([1, 1, TILE, TILE * 3], np.int64)])
    block = np.zeros((3, 1, CELL, CELL * 3), dtype=np.float32)
    for c in range(3):
        block[c, 0, :, c::3] = 1.0 / (CELL * CELL)
    cells = g.op("Conv", [plane, g.const(block)], kernel_shape=[CELL, CELL * 3], strides=[CELL, CELL * 3])
    # The cells in the range the weights are set for: a NaN, infinite or negative
    # sample would otherwise spread through the box means over whole regions.
    real = g.op("Where", [g.op("IsNaN", [cells]), g.scalar(0.0), cells])
    rgb = g.op("Clip", [real, g.scalar(0.0), g.scalar(1.0)])
    y = g.pointwise(rgb, [LUMA], [0])

    # Eroded so that cells mixing skin with its surround, whose colour and luma are
    # neither, correct nothing.
    skin = erode(g, skin_gate(g, rgb, y))
    skin = g.op("Where", [g.op("Less", [skin, g.scalar(SKIN_FLOOR)]), g.scalar(0.0), skin])
    level = skin_level(g, g.add(skin, g.scalar(WEIGHT_FLOOR)), y)
    amount = cancelling_amount(g, rgb, g.sub(level, y))

    m = g.mul(g.mul(g.mul(amount, feature_keep(g, y, level)), skin), g.scalar(GAIN))
    m = g.op("Clip", [m, g.scalar(-LIMIT), g.scalar(LIMIT)])
    m = g.op("Where", [g.op("Less", [g.op("Abs", [m]), g.scalar(DEAD_ZONE)]), g.scalar(0.0), m])
    full = g.op("Resize", [m, "", g.const([1, 1, CELL, CELL])], mode="linear",
                coordinate_transformation_mode="half_pixel")
    g.nodes.append(helper.make_node("Reshape", [full, g.const([1, TILE, TILE, 1], np.int64)], ["correction"]))

    graph = helper.make_graph(
        g.nodes, "reference_retouch",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, ["N", TILE, TILE, 3])],
        [helper.make_tensor_value_info("correction", TensorProto.FLOAT, [1, TILE, TILE, 1])],
        initializer=g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model, full_check=True)
    return model


def main(argv):
    if len(argv) != 2:
        sys.exit(f"usage: {argv[0]} OUTPUT.onnx")
    onnx.save(build(), argv[1])


if __name__ == "__main__":
    main(sys.argv)
