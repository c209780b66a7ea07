#!/usr/bin/python3
"""Writes scikit-image's bundled photographs, and matplotlib's portrait, as raw files the network tests read.

Each file is "width height channels\\n" followed by the 8-bit RGB samples, row by row.

Usage: convert_photographs.py OUTPUT_DIR
"""

import sys
from pathlib import Path

import numpy as np
import skimage.data
import skimage.io

PHOTOGRAPHS = {
    "astronaut": skimage.data.astronaut,
    "coffee": skimage.data.coffee,
    "rocket": skimage.data.rocket,
    "cat": skimage.data.chelsea,
    "grace-hopper": lambda: skimage.io.imread("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"),
}


def main(argv):
    if len(argv) != 2:
        sys.exit(f"usage: {argv[0]} OUTPUT_DIR")
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, load in PHOTOGRAPHS.items():
        pixels = np.ascontiguousarray(load()[:, :, :3], dtype=np.uint8)
        height, width, channels = pixels.shape
        with open(out / f"{name}.rgb", "wb") as file:
            file.write(f"{width} {height} {channels}\n".encode("ascii"))
            file.write(pixels.tobytes())


if __name__ == "__main__":
    main(sys.argv)
