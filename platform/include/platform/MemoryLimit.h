#pragma once
// A process that is short of memory: the stand-in for a job object's memory
// limit. Used where a program must meet a real allocation failure.

#include <cstdint>

namespace platform {

// From now on the process may take at most `extraBytes` more address space;
// larger allocations fail. False when the limit cannot be set.
bool limitMemoryGrowth(uint64_t extraBytes);

}  // namespace platform
