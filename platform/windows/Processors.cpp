#include "platform/Processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace platform {

unsigned usableProcessorCount() noexcept {
    // The mask covers the process's processor group; a process spread over
    // several groups reports none, and the machine's count stands in.
    DWORD_PTR processMask = 0, systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask != 0)
        return static_cast<unsigned>(std::popcount(static_cast<uintptr_t>(processMask)));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace platform
