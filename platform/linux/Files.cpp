#include "platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string_view>
#include <system_error>

namespace platform {

std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string start = (folder.empty() ? std::string(".") : folder) + "/" + prefix;
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, letters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = start;
        for (int i = 0; i < 8; ++i) path += letters[letter(random)];
        path += suffix;
        // Made as any new file (the umask, the folder's default ACL): to learn the
        // umask instead would change it for a moment for every thread of the process.
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            close(file);
            return path;
        }
        if (errno != EEXIST) break;
    }
    throw std::system_error(errno, std::generic_category(), "cannot create a file in " + folder);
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
