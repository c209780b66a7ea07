/*
 * Whole pages taken straight from the system; allocatePages returns null on failure, and
 * releasePages ignores null.
 */
#include "platform/PageMemory.h"

#include <windows.h>

namespace platform {

void* allocatePages(size_t bytes) noexcept {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releasePages(void* pages, size_t) noexcept {
    if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace platform
