#include "platform/ThreadShare.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

void lowerThreadShare() noexcept {
    // Ten steps of niceness weigh about a tenth: beside a busy thread of
    // normal weight, this one still gets a tenth of the core, so it never starves.
    constexpr int lowerBy = 10, niceLimit = 19;
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, thread, std::min(nice + lowerBy, niceLimit));
}

}  // namespace platform
