#pragma once
// Frames of 16-bit RGBA with their own times, as a Matroska stream that ffmpeg
// reads from a pipe: the header once, then before each frame's samples the
// head of a cluster that holds that frame alone.

#include <cstddef>
#include <cstdint>
#include <string>

namespace shadelift::cli {

std::string matroskaHeader(int width, int height);

// For a frame of `frameBytes` samples shown `nanoseconds` after the first.
std::string matroskaFrameHead(int64_t nanoseconds, size_t frameBytes);

}  // namespace shadelift::cli
