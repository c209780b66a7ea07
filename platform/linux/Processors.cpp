#include "platform/Processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace platform {

unsigned usableProcessorCount() noexcept {
    // The kernel refuses a set smaller than its own processor mask (EINVAL), so
    // machines with more processors than cpu_set_t holds need a larger one.
    for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set) break;
        const size_t bytes = CPU_ALLOC_SIZE(processors);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read) return std::max(count, 1);
        if (errno != EINVAL) break;
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace platform
