#!/usr/bin/python3
"""Builds the reference retouching network: blemish removal with analytically set weights.

A retoucher evens out blemishes, small isolated extrema of the skin's tone, and leaves the face's light and shape,
the skin's fine texture and everything that is not skin alone. The network does that on a pyramid of 4, 8 and 16
pixel cells, so that it needs no face size: at every level it compares each cell's luma with its neighbours along
8 orientations, with a probe that is zero on any smooth slope or curve. A blemish stands out along every
orientation; a fold, a wrinkle or an edge along none of them, so a blob's depth is the smallest response over the
orientations. Where that depth rises well above the texture around the cell (a soft threshold, so camera noise
does not flicker), the cell's band is taken out over the blob's footprint; very deep extrema (pupils, nostrils)
are features and stay. The levels combine by keeping the strongest correction per cell, the skin gate (colour as
one cue, broad enough for cool-lit skin) limits it to skin tones, and the luma shift becomes the tone curve's
amount, resized to the tile.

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

# Cells of 4, 8 and 16 pixels: blobs of about 2 to 16 pixels (sigma), the blemishes of faces from about 300 px
# (half-length at 1080p) to 800 px (close-up) wide. The coarsest probe reaches 4 cells (64 pixels), inside the
# tile's border.
LEVELS = 3
# The probe's taps along each orientation, in cells: the centre, minus 2/3 of the taps at +-PROBE_DISTANCE, plus
# 1/6 of those at twice that distance. This predicts the centre exactly on any cubic, so slopes and curves give 0;
# a blob of about 0.7 to 1.5 cells (sigma) gives most of its depth.
PROBE_DISTANCE = 2.0
ORIENTATIONS = 8
# The threshold a blob's depth must clear, per level (finest first): the noise floor, plus the band's energy in
# the ring of cells around it (the texture and the modelling the blob sits on), plus the finer level's energy
# inside the cell (a blob is smooth inside; an eye, a brow or a beard is not).
NOISE_FLOOR = (0.010, 0.005, 0.003)
RING_TEXTURE_WEIGHT = 1.0
FINER_TEXTURE_WEIGHT = 1.0
# The blob gate is (depth / threshold)^4 / (1 + (depth / threshold)^4): half open at the threshold, 0.94 at twice it.
# Depth at which a blob counts as a feature (a pupil, a nostril, a lash line) and is left alone.
FEATURE_DEPTH = 0.08
# Skin gates below this count as no skin at all.
SKIN_FLOOR = 0.05
# Softens the division where the tone curve barely moves a sample.
SLOPE_FLOOR = 0.02
# The default Sensitivity of 75 % times this gain takes out the whole band of a detected blob: the band at its
# centre is a little short of the blob's depth.
GAIN = 2.0
# A full step of the tone curve at Sensitivity 100.
LIMIT = 0.5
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

    def relu(self, x):
        return self.op("Relu", [x])

    def neg(self, x):
        return self.op("Neg", [x])

    def pointwise(self, x, weights, bias):
        """1 x 1 convolution: out[k] = sum_c weights[k][c] x[c] + bias[k]."""
        weights = np.asarray(weights, dtype=np.float32)
        kernel = weights.reshape(weights.shape[0], weights.shape[1], 1, 1)
        return self.op("Conv", [x, self.const(kernel), self.const(np.asarray(bias, dtype=np.float32))])

    def edge_padded(self, x, radius):
        """x with its border cells repeated `radius` times, so that windows at the edge see the edge's values."""
        return self.op("Pad", [x, self.const([0, 0, radius, radius, 0, 0, radius, radius], np.int64)], mode="edge")

    def window_mean(self, x, size):
        return self.op("AveragePool", [self.edge_padded(x, size // 2)], kernel_shape=[size, size])

    def window_max(self, x):
        return self.op("MaxPool", [x], kernel_shape=[3, 3], pads=[1, 1, 1, 1])

    def window_min(self, x):
        return self.neg(self.window_max(self.neg(x)))

    def halved(self, x):
        """Means of 2 x 2 cells: the next level of the pyramid."""
        return self.op("AveragePool", [x], kernel_shape=[2, 2], strides=[2, 2])

    def enlarged(self, x, factor):
        return self.op("Resize", [x, "", self.const([1, 1, factor, factor])], mode="linear",
                       coordinate_transformation_mode="half_pixel")

    def channels(self, x, first, end):
        return self.op("Slice", [x, self.const([first], np.int64), self.const([end], np.int64),
                                 self.const([1], np.int64)])


def probe_kernels():
    """The 8 orientations' probes and, last, their mean (the isotropic band), as one convolution's kernels.

    Taps between cells are spread bilinearly over their four neighbours."""
    radius = int(np.ceil(2 * PROBE_DISTANCE))
    kernels = np.zeros((ORIENTATIONS + 1, 1, 2 * radius + 1, 2 * radius + 1), dtype=np.float64)
    for i in range(ORIENTATIONS):
        angle = np.pi * i / ORIENTATIONS
        kernel = kernels[i, 0]
        kernel[radius, radius] = 1.0
        for distance, weight in ((PROBE_DISTANCE, -2 / 3), (-PROBE_DISTANCE, -2 / 3),
                                 (2 * PROBE_DISTANCE, 1 / 6), (-2 * PROBE_DISTANCE, 1 / 6)):
            x = radius + distance * np.cos(angle)
            y = radius + distance * np.sin(angle)
            x0, y0 = int(np.floor(x)), int(np.floor(y))
            fx, fy = x - x0, y - y0
            for dy, wy in ((0, 1 - fy), (1, fy)):
                for dx, wx in ((0, 1 - fx), (1, fx)):
                    if wx * wy > 0:
                        kernel[y0 + dy, x0 + dx] += weight * wx * wy
    kernels[ORIENTATIONS] = kernels[:ORIENTATIONS].mean(axis=0)
    return kernels.astype(np.float32), radius


def skin_gate(g, rgb, y):
    """Product of sigmoid windows on luma-normalised chroma, where skin of any depth looks alike, and on luma.

    Broad on purpose: skin lit cool by its surroundings is nearly neutral, and an old warm print is nearly
    orange; the probes' texture and feature tests keep the correction off what shares their colour."""
    chroma = g.pointwise(rgb, [[1, -1, 0], [0, 1, -1]], [0, 0])
    features = g.op("Concat", [g.div(chroma, g.add(y, g.scalar(0.02))), y], axis=1)
    # Each row: slope * (feature - threshold) on u = (R-G)/(Y+0.02), v = (G-B)/(Y+0.02) and Y.
    windows = g.pointwise(features, [
        [150, 0, 0],     # u > 0.03: not grey, white, green or blue
        [-25, 100, 0],   # v > u / 4 - 0.06: not red lips
        [-20, -20, 0],   # u + v < 1.3: not saturated orange
        [100, -100, 0],  # v < u + 0.03: not yellow, beige or blond
        [0, -60, 0],     # v < 0.34: not tan leather or varnished wood
        [0, 0, 80],      # Y > 0.105: not dark hair
    ], [-150 * 0.03, 100 * 0.06, 20 * 1.3, 100 * 0.03, 60 * 0.34, -80 * 0.105])
    gate = g.op("ReduceProd", [g.op("Sigmoid", [windows])], axes=[1], keepdims=1)
    # The sigmoids never reach 0: what is well outside every window gets no correction at all.
    return g.div(g.relu(g.sub(gate, g.scalar(SKIN_FLOOR))), g.scalar(1 - SKIN_FLOOR))


def level_probes(g, y, kernels, radius):
    """The band of each cell and the depth of a blob centred on it: the smallest response of the 8 orientations
    when all have the same sign."""
    responses = g.op("Conv", [g.edge_padded(y, radius), g.const(kernels)])
    oriented = g.channels(responses, 0, ORIENTATIONS)
    band = g.channels(responses, ORIENTATIONS, ORIENTATIONS + 1)
    dark = g.relu(g.neg(g.op("ReduceMax", [oriented], axes=[1], keepdims=1)))
    light = g.relu(g.op("ReduceMin", [oriented], axes=[1], keepdims=1))
    return band, g.add(dark, light)


def level_correction(g, band, depth, threshold_floor):
    """The band taken out over the footprint of blobs that clear the threshold, features left alone."""
    square = g.mul(band, band)
    # The mean over the ring of 5 x 5 cells without its 3 x 3 centre: the blob itself does not raise its threshold.
    ring = g.relu(g.sub(g.mul(g.window_mean(square, 5), g.scalar(25 / 16)),
                        g.mul(g.window_mean(square, 3), g.scalar(9 / 16))))
    threshold = g.add(threshold_floor, g.mul(g.op("Sqrt", [ring]), g.scalar(RING_TEXTURE_WEIGHT)))
    ratio = g.div(depth, threshold)
    fourth = g.mul(g.mul(ratio, ratio), g.mul(ratio, ratio))
    blob = g.div(fourth, g.add(fourth, g.scalar(1.0)))
    relative = g.div(depth, g.scalar(FEATURE_DEPTH))
    feature_keep = g.window_min(g.op("Exp", [g.neg(g.mul(relative, relative))]))
    return g.neg(g.mul(g.mul(band, g.window_max(blob)), feature_keep))


def luma_shift(g, y):
    """The luma each cell should move by: the strongest correction of the levels, lightening and darkening apart."""
    kernels, radius = probe_kernels()
    pyramid = [y]
    for _ in range(LEVELS - 1):
        pyramid.append(g.halved(pyramid[-1]))
    probed = [level_probes(g, level, kernels, radius) for level in pyramid]
    lighten = darken = None
    for level in reversed(range(LEVELS)):
        band, depth = probed[level]
        floor = g.scalar(NOISE_FLOOR[level])
        if level > 0:
            finer_band = probed[level - 1][0]
            inside = g.op("Sqrt", [g.halved(g.mul(finer_band, finer_band))])
            floor = g.add(floor, g.mul(inside, g.scalar(FINER_TEXTURE_WEIGHT)))
        correction = level_correction(g, band, depth, floor)
        up, down = g.relu(correction), g.relu(g.neg(correction))
        if lighten is None:
            lighten, darken = up, down
        else:
            lighten = g.op("Max", [g.enlarged(lighten, 2), up])
            darken = g.op("Max", [g.enlarged(darken, 2), down])
    return g.sub(lighten, darken)


def cancelling_amount(g, rgb, shift):
    """The amount whose tone curve step moves Y by `shift`, lightening or darkening."""
    root = g.op("Sqrt", [rgb])
    lift = g.pointwise(g.sub(root, rgb), [LUMA], [0])
    drop = g.pointwise(g.sub(rgb, g.mul(rgb, rgb)), [LUMA], [0])
    two = g.scalar(2.0)
    floor = g.scalar(SLOPE_FLOOR)
    up = g.div(g.relu(shift), g.add(g.mul(two, lift), floor))
    down = g.div(g.relu(g.neg(shift)), g.add(g.mul(two, drop), floor))
    return g.sub(up, down)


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
    # sample would otherwise spread through the probes over whole regions.
    real = g.op("Where", [g.op("IsNaN", [cells]), g.scalar(0.0), cells])
    rgb = g.op("Clip", [real, g.scalar(0.0), g.scalar(1.0)])
    y = g.pointwise(rgb, [LUMA], [0])

    shift = g.mul(luma_shift(g, y), skin_gate(g, rgb, y))
    m = g.mul(cancelling_amount(g, rgb, shift), g.scalar(GAIN))
    m = g.op("Clip", [m, g.scalar(-LIMIT), g.scalar(LIMIT)])
    m = g.op("Where", [g.op("Less", [g.op("Abs", [m]), g.scalar(DEAD_ZONE)]), g.scalar(0.0), m])
    full = g.enlarged(m, CELL)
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
