#pragma once
// Frame-sized buffers taken straight from the system's pages and given back
// whole when released. From the C runtime's heap they would not be: once a
// block of a few MiB is freed, Linux's allocator serves blocks up to that size
// from the heap of the thread that asks and keeps them there when freed, so
// each global set-up, rendered from other host threads, left another set of
// frames behind.

#include <cstddef>

namespace platform {

// Zeroed, page-aligned memory for `bytes`; null when the system refuses.
void* allocatePages(size_t bytes) noexcept;
// Gives back memory from allocatePages of the same `bytes`; nothing for null.
void releasePages(void* pages, size_t bytes) noexcept;

}  // namespace platform
