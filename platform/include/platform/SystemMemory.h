#pragma once
// The machine's memory, as GlobalMemoryStatusEx reports it on Windows.

#include <cstdint>

namespace platform {

// The bytes of physical memory the machine has.
uint64_t physicalMemoryBytes();

}  // namespace platform
