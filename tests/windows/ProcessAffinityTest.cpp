/*
 * Checks that platform::usableProcessorCount counts the processors in this process's affinity mask
 * rather than in the system's. It first compares the count with the mask the process already has,
 * then narrows the mask to its lowest processor, its highest processor and the two together,
 * comparing each time. A RestoredAffinity gives the original mask back however the test ends.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "platform/Processors.h"

namespace {

unsigned processorsIn(DWORD_PTR mask) { return static_cast<unsigned>(std::popcount(static_cast<uintptr_t>(mask))); }

// Gives the process its mask back however the test ends.
struct RestoredAffinity {
    DWORD_PTR mask;
    ~RestoredAffinity() { SetProcessAffinityMask(GetCurrentProcess(), mask); }
};

TEST(ProcessAffinity, TheProcessorCountFollowsTheProcessMask) {
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    EXPECT_EQ(platform::usableProcessorCount(), processorsIn(processMask));
    if (processorsIn(processMask) < 2) GTEST_SKIP() << "needs two processors to narrow the mask";

    const RestoredAffinity restored{processMask};
    // x & (~x + 1) keeps only the lowest set bit: 0b1100 gives 0b0100. bit_width minus one is the
    // index of the highest set bit: 0b1100 gives 3, so the mask is 0b1000.
    const DWORD_PTR lowest = processMask & (~processMask + 1);
    const DWORD_PTR highest = DWORD_PTR{1} << (std::bit_width(processMask) - 1);
    for (const DWORD_PTR mask : {lowest, highest, lowest | highest}) {
        ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
        EXPECT_EQ(platform::usableProcessorCount(), processorsIn(mask)) << "mask " << mask;
    }
}

}  // namespace
