#include "platform/ThreadShare.h"

namespace platform {

// Windows runs a thread of lower priority only while no thread of normal
// priority is ready: in a busy host the copies would wait behind the host's
// own threads, and the frame with them. They keep normal priority.
void lowerThreadShare() noexcept {}

}  // namespace platform
