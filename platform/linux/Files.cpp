#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    const std::string pattern = (folder.empty() ? std::string(".") : folder) + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int file = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (file < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file in " + folder);
    // Made private; it is to become a file like any other.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(file, 0666 & ~mask);
    close(file);
    return path.data();
}

void renameFile(const std::string& from, const std::string& to, bool replace) {
    int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), replace ? 0 : RENAME_NOREPLACE);
    // File systems without the flag: a hard link fails just as well when `to` exists.
    if (result != 0 && errno == EINVAL && !replace) {
        result = link(from.c_str(), to.c_str());
        if (result == 0) unlink(from.c_str());
    }
    if (result != 0) throw std::system_error(errno, std::generic_category(), "cannot rename " + from + " to " + to);
}

std::string executableFile() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        throw std::system_error(errno, std::generic_category(), "cannot find the running program's file");
    return std::string(path, static_cast<size_t>(length));
}

}  // namespace platform
