#include "platform/HugePages.h"

namespace platform {

// Windows gives large pages only to a process holding the lock-memory
// privilege, which a host does not grant its plug-ins: buffers keep small pages.
void adviseHugePages(void*, size_t) noexcept {}

}  // namespace platform
