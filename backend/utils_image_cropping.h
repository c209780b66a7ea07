#pragma once
// Moving blocks between float images: cutting a window out of an image with
// edge padding, and pasting a block of one image into another.

#include "ImageRecord.h"

namespace synaplex {

// Fills `dest` (its size is the window size, its channel count the source's)
// from the window of `src` whose top-left corner is (x, y). Outside the source
// the nearest edge pixel is repeated. Row-parallel when `parallel` is true.
void cropWithPadding(const ImageRecord& src, ImageRecord& dest, int x, int y, bool parallel = false);

// Copies the width x height block of `patchImage` at (sx, sy) into `fullImage`
// at (dx, dy), row-parallel. A negative width or height means the patch's own.
// The block is clipped to `fullImage`, not to the patch: the caller keeps it
// inside the patch. Returns false, copying nothing, when nothing is left.
bool pastePatch(ImageRecord& fullImage, const ImageRecord& patchImage, int dx, int dy, int sx, int sy, int width,
                int height);

}  // namespace synaplex
