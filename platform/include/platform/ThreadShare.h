#pragma once
// Work that runs beside the network's runs (the tiled prediction's copies)
// should take what the network's threads leave of the processor, not slow
// them down. Where the system shares the processor in proportion to each
// thread's weight (Linux), such a thread asks for a smaller share.

namespace platform {

// Gives the calling thread a smaller share of the processor than the normal
// threads of its process, for the rest of its life. A hint: where the system
// refuses, nothing changes.
void lowerThreadShare() noexcept;

}  // namespace platform
