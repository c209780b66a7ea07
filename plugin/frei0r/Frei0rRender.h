#pragma once
// One frame of a frei0r instance through the process's one engine.

#include <cstdint>

#include "Frei0rControls.h"

namespace shadelift::frei0r {

// Retouches an RGBA8888 frame of the instance's size into `out` (which may be
// `in`), alpha unchanged. The first frame of the process, and the first after
// a set-down, loads the backend and the network; when that failed, or the
// frame cannot be retouched, the frame passes through unchanged and standard
// error tells why, once.
void renderFrame(Instance& instance, const uint32_t* in, uint32_t* out);

// Releases the engine's frame images and the backend, as the host adapter's
// global set-down does.
void setDown();

}  // namespace shadelift::frei0r
