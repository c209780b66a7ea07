#pragma once
// The face detector network carried inside the plug-in, its outputs joined
// into one at build time (tools/face_detector). It is open, so it is not enciphered.

#include <cstddef>
#include <cstdint>

namespace shadelift::embedded {
extern const uint8_t faceDetectorBlock[];
extern const size_t faceDetectorBlockSize;
}  // namespace shadelift::embedded
