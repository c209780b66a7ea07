/*
 * Reports physical memory as page count times page size, or 0 when either is unknown.
 */
#include "platform/SystemMemory.h"

#include <unistd.h>

namespace platform {

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

}  // namespace platform
