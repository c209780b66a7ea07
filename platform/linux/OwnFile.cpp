#include "OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int openOwnFile(const std::string& path, int flags) {
    // Without O_NONBLOCK, a pipe under that name would hold the open until someone read it.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0600);
    if (file < 0) return -1;
    struct stat status {};
    // A second name of a file is another file the user never meant to give.
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != geteuid()) {
        close(file);
        errno = EPERM;
        return -1;
    }
    // A file an earlier version made readable by others becomes private too.
    if ((status.st_mode & 07777) != 0600) fchmod(file, 0600);
    // A regular file: writes to it, the children's included, may block as any file's do.
    fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return file;
}

}  // namespace platform
