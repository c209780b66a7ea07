#include "platform/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "OwnFile.h"

namespace platform {

bool appendToLog(const std::string& path, std::string_view text) {
    const int file = openOwnFile(path, O_APPEND);
    if (file < 0) return false;
    // One write of the whole text, so that the lines of processes sharing the file stay whole.
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

}  // namespace platform
