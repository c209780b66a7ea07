#pragma once
// Files of the user's own in a folder that other users may write in, as /tmp.

#include <string>

namespace platform {

// Opens `path` for writing, with `flags` besides (O_APPEND), made readable by the
// user alone. -1, with errno, when it cannot be opened or is not the user's own
// regular file: a symbolic link, a second name of a file (a hard link), a pipe or
// another user's file, which anyone who can write in the folder may have put
// under that name, is never written to.
int openOwnFile(const std::string& path, int flags);

}  // namespace platform
