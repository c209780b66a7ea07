#include "platform/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace platform {

bool limitMemoryGrowth(uint64_t extraBytes) {
    // The first field of statm is the address space in use, in pages.
    uint64_t pages = 0;
    if (!(std::ifstream("/proc/self/statm") >> pages)) return false;
    const rlimit limit{pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + extraBytes, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace platform
