#!/usr/bin/python3
"""Holds the Windows build's results against the Linux build's: the tiled
predictions (.f32) within 1e-4, the float render within 1e-4, the 8-bit render
within one step of 255 (a result on a rounding edge may round either way).

    compare_platform_outputs.py LINUX_OUTPUTS_DIR WINDOWS_OUTPUTS_DIR
"""
import pathlib
import sys

import numpy

TOLERANCES = {".f32": (numpy.float32, 1e-4), ".u8": (numpy.uint8, 1)}
EXPECTED = ["tiled-downscale-1.f32", "tiled-downscale-2.f32", "render-8bit.u8", "render-float.f32"]


def main(linux_dir, windows_dir):
    failed = False
    for name in EXPECTED:
        kind, tolerance = TOLERANCES[pathlib.Path(name).suffix]
        linux_file, windows_file = pathlib.Path(linux_dir, name), pathlib.Path(windows_dir, name)
        if not linux_file.exists() or not windows_file.exists():
            print(f"{name}: missing ({linux_file if not linux_file.exists() else windows_file})")
            failed = True
            continue
        linux = numpy.fromfile(linux_file, dtype=kind).astype(numpy.float64)
        windows = numpy.fromfile(windows_file, dtype=kind).astype(numpy.float64)
        if linux.shape != windows.shape or linux.size == 0:
            print(f"{name}: {linux.size} samples on Linux, {windows.size} on Windows")
            failed = True
            continue
        difference = numpy.abs(linux - windows)
        worst = difference.max()
        verdict = "ok" if worst <= tolerance else "DIFFERS"
        print(f"{name}: {linux.size} samples, largest difference {worst:.3g}, "
              f"{numpy.count_nonzero(difference)} differ, tolerance {tolerance:g}: {verdict}")
        failed |= worst > tolerance
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
