#!/usr/bin/python3
"""Builds the reference retouching network: blemish removal with analytically set weights.

A retoucher evens out blemishes, small isolated extrema of the skin's tone, and leaves the face's light and shape,
the skin's fine texture and everything that is not skin alone. The network does that at three scales a factor 2
apart (blobs of about 2 to 16 pixels), so that it needs no face size. At each scale it compares each 4-pixel
cell's luma with its surroundings along 8 orientations, with a probe that is zero on any smooth slope or curve. A
blemish stands out along every orientation; a fold, a wrinkle or an edge along none of them, so a blob's depth is
the smallest response over the orientations. Where that depth rises well above the texture around the blob and
inside it (a soft threshold, so camera noise does not flicker), the scale's band is taken out over the blob's
footprint; very deep extrema (pupils, nostrils) are features and stay. The scales' corrections add up, the skin
gate (colour as one cue, broad enough for cool-lit skin) limits them to skin tones, and the luma shift becomes
the tone curve's amount, resized to the tile.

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
CELLS = TILE // CELL

# BT.601 luma.
LUMA = np.array([0.299, 0.587, 0.114], dtype=np.float32)

# Three scales a factor 2 apart: the 4-pixel cells, box means of 2 x 2 of them probed with taps 2 cells apart
# (still on the cells' grid, so that the probes stay centred on every blob), and means of 4 x 4 cells on their own
# grid, enlarged back. Blobs of about 2 to 16 pixels (sigma) are the blemishes of faces from about 300 px
# (half-length at 1080p) to 800 px (close-up) wide. The coarsest probe reaches 64 pixels, inside the tile's border.
# Each scale: (distance between taps in its grid's cells, the grid's cell in 4-pixel cells).
SCALES = ((1, 1), (2, 1), (1, 4))
# The probe's taps along each orientation: the centre, minus 2/3 of the taps at +-v, plus 1/6 of those at +-2v.
# This predicts the centre exactly on any cubic along the line, so slopes and curves give 0; a blob of about 0.7
# to 1.5 steps (sigma) gives most of its depth. The 8 orientations' steps v (rows, columns) lie on the grid, 2 to
# 2.8 steps long, so that each tap is a whole cell.
PROBE_STEPS = ((0, 2), (1, 2), (2, 2), (2, 1), (2, 0), (2, -1), (2, -2), (1, -2))
PROBE_REACH = 4
# The threshold a blob's depth must clear, per scale (finest first): the noise floor, plus the band's energy in
# the ring of 5 x 5 steps around it without its centre (the texture and the modelling the blob sits on), plus
# the finer scale's energy inside it (a blob is smooth inside; an eye, a brow or a beard is not), plus the depth
# of other blobs in that ring (a blemish stands alone; hair and stubble are blobs side by side). The finest
# scale, where pores and hair are, weighs its texture most.
NOISE_FLOOR = (0.010, 0.005, 0.003)
RING_TEXTURE_WEIGHT = (1.6, 1.0, 1.0)
FINER_TEXTURE_WEIGHT = 0.6
NEIGHBOUR_BLOB_WEIGHT = 1.3
# The blob gate is (depth / threshold)^4 / (1 + (depth / threshold)^4): half open at the threshold, 0.94 at twice
# it. Depth at which a blob counts as a feature (a pupil, a nostril, a lash line) and is left alone.
FEATURE_DEPTH = 0.08
# Skin gates below this count as no skin at all.
SKIN_FLOOR = 0.05
# Luma shifts this small (0.4 of an 8-bit level) or smaller are no correction.
SHIFT_DEAD_ZONE = 0.0015
# Softens the division where the tone curve barely moves a sample.
SLOPE_FLOOR = 0.02
# The default Sensitivity of 75 % times this gain takes out most of a detected blob: the scales' bands add up to
# a little less than its depth.
GAIN = 1.6
# A full step of the tone curve at Sensitivity 100: beyond it a dark sample could fall below 0, and at full
# Warmth a red one above 1.
LIMIT = 0.5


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

    def edge_padded(self, x, before, after=None):
        """x with its border cells repeated, so that windows at the edge see the edge's values."""
        after = before if after is None else after
        return self.op("Pad", [x, self.const([0, 0, before, before, 0, 0, after, after], np.int64)], mode="edge")

    def box_mean(self, x, size):
        """Mean over size x size cells, on the same grid (the extra cell of an even size after the centre)."""
        before = (size - 1) // 2
        padded = self.edge_padded(x, before, size - 1 - before)
        rows = self.op("AveragePool", [padded], kernel_shape=[1, size])
        return self.op("AveragePool", [rows], kernel_shape=[size, 1])

    def window_max(self, x, radius):
        size = 2 * radius + 1
        return self.op("MaxPool", [x], kernel_shape=[size, size], pads=[radius] * 4)

    def window_min(self, x, radius):
        return self.neg(self.window_max(self.neg(x), radius))

    def enlarged(self, x, factor):
        return self.op("Resize", [x, "", self.const([1, 1, factor, factor])], mode="linear",
                       coordinate_transformation_mode="half_pixel")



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


def scale_probes(g, smooth, step, size):
    """The band of each cell at one scale and the depth of a blob centred on it: the smallest response of the
    8 orientations when all have the same sign. The taps are slices of the edge-padded plane; the responses
    are kept 6 times larger until the end, which saves an operation per orientation."""
    reach = PROBE_REACH * step
    padded = g.edge_padded(smooth, reach)
    padded_four = g.mul(padded, g.scalar(4.0))
    centre_six = g.mul(smooth, g.scalar(6.0))

    def tap(plane, dy, dx):
        return g.op("Slice", [plane, g.const([reach + dy, reach + dx], np.int64),
                              g.const([reach + dy + size, reach + dx + size], np.int64),
                              g.const([2, 3], np.int64)])

    responses = []
    for dy, dx in PROBE_STEPS:
        dy, dx = dy * step, dx * step
        near = g.add(tap(padded_four, dy, dx), tap(padded_four, -dy, -dx))
        far = g.add(tap(padded, 2 * dy, 2 * dx), tap(padded, -2 * dy, -2 * dx))
        responses.append(g.sub(g.add(centre_six, far), near))
    band = g.mul(g.op("Sum", responses), g.scalar(1 / (6 * len(responses))))
    extremes = g.add(g.relu(g.neg(g.op("Max", responses))), g.relu(g.op("Min", responses)))
    return band, g.mul(extremes, g.scalar(1 / 6))


def ring_mean(g, x, step):
    """The mean over the ring of 5 x 5 steps without its 3 x 3 centre: the blob itself does not raise its
    threshold."""
    outer = g.mul(g.box_mean(x, 5 * step), g.scalar(25 / 16))
    inner = g.mul(g.box_mean(x, 3 * step), g.scalar(9 / 16))
    return g.relu(g.sub(outer, inner))


def scale_correction(g, band, depth, step, threshold, ring_weight):
    """The band taken out over the footprint of blobs that clear the threshold plus the texture around them,
    features left alone."""
    texture = g.op("Sqrt", [ring_mean(g, g.mul(band, band), step)])
    neighbours = g.op("Sqrt", [ring_mean(g, g.mul(depth, depth), step)])
    threshold = g.add(threshold, g.add(g.mul(texture, g.scalar(ring_weight)),
                                       g.mul(neighbours, g.scalar(NEIGHBOUR_BLOB_WEIGHT))))
    ratio = g.div(depth, threshold)
    fourth = g.mul(g.mul(ratio, ratio), g.mul(ratio, ratio))
    blob = g.div(fourth, g.add(fourth, g.scalar(1.0)))
    relative = g.div(depth, g.scalar(FEATURE_DEPTH))
    feature_keep = g.window_min(g.op("Exp", [g.neg(g.mul(relative, relative))]), step)
    return g.neg(g.mul(g.mul(band, g.window_max(blob, step)), feature_keep))


def luma_shift(g, y):
    """The luma each cell should move by: the corrections of the scales added up."""
    shift = None
    finer_band = None
    for scale, (step, grid) in enumerate(SCALES):
        base = y if grid == 1 else g.op("AveragePool", [y], kernel_shape=[grid, grid], strides=[grid, grid])
        smooth = base if step == 1 else g.box_mean(base, step)
        band, depth = scale_probes(g, smooth, step, CELLS // grid)
        threshold = g.scalar(NOISE_FLOOR[scale])
        if finer_band is not None:
            finer_energy = g.mul(finer_band, finer_band)
            if grid == 1:
                inside = g.box_mean(finer_energy, step)
            else:
                inside = g.op("AveragePool", [finer_energy], kernel_shape=[grid, grid], strides=[grid, grid])
            threshold = g.add(threshold, g.mul(g.op("Sqrt", [inside]), g.scalar(FINER_TEXTURE_WEIGHT)))
        correction = scale_correction(g, band, depth, step, threshold, RING_TEXTURE_WEIGHT[scale])
        if grid > 1:
            correction = g.enlarged(correction, grid)
        shift = correction if shift is None else g.add(shift, correction)
        finer_band = band
    return shift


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
    # Shifts below a fraction of an 8-bit level shrink to 0, continuously: the soft thresholds leave
    # tiny corrections everywhere, and a truncating 8-bit output would turn each darkening one into
    # a whole level.
    zone = g.scalar(SHIFT_DEAD_ZONE)
    shift = g.sub(g.relu(g.sub(shift, zone)), g.relu(g.sub(g.neg(shift), zone)))
    m = g.mul(cancelling_amount(g, rgb, shift), g.scalar(GAIN))
    m = g.op("Clip", [m, g.scalar(-LIMIT), g.scalar(LIMIT)])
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
