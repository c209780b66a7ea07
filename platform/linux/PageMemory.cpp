/*
 * Takes private, read-write, zero-filled pages from the kernel with mmap, returns them with
 * munmap, and gives null when mapping fails.
 */
#include "platform/PageMemory.h"

#include <sys/mman.h>

namespace platform {

void* allocatePages(size_t bytes) noexcept {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void releasePages(void* pages, size_t bytes) noexcept {
    if (pages) munmap(pages, bytes);
}

}  // namespace platform
