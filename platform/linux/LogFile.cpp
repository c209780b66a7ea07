#include "platform/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "OwnFile.h"

namespace platform {

void appendToLog(const std::string& path, std::string_view text) {
    const int file = openOwnFile(path, O_APPEND);
    if (file < 0) return;
    // One write of the whole text, so that the lines of processes sharing the file stay whole.
    [[maybe_unused]] const ssize_t written = write(file, text.data(), text.size());
    close(file);
}

}  // namespace platform
