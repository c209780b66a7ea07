#include "platform/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void adviseHugePages(void* data, size_t bytes) noexcept {
    // x86-64's huge page, the one transparent huge pages use.
    constexpr uintptr_t hugePage = uintptr_t{2} << 20;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1), end = (start + bytes) & ~(hugePage - 1);
    // Where the system refuses (huge pages off, or memory it does not map), the buffer keeps small pages.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace platform
