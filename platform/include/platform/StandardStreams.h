#pragma once
// The process's own standard output and error streams. Libraries that write
// diagnostics there can be diverted to a file while they run; what the user
// should read still reaches the original error stream.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// While it lives, both streams of the process (including what the libraries
// and child processes write to them) go to the first of `logPaths` that no
// other process is logging to, which it empties first: the user's own file,
// readable by the user alone and never reached through a link (the folder may
// be one that every user shares). The file stays this process's until it and
// its children end. Without such a file they are discarded. Throws
// std::runtime_error, with the reason, when not even that is possible.
class DivertedStreams {
public:
    explicit DivertedStreams(const std::vector<std::string>& logPaths);
    DivertedStreams(const DivertedStreams&) = delete;
    DivertedStreams& operator=(const DivertedStreams&) = delete;
    ~DivertedStreams();

private:
    int savedOutput_ = -1;
    int savedError_ = -1;
};

// Writes to the error stream that the user sees, diverted or not.
void writeToUser(std::string_view text);
// Copies the standard input, to its end, into the file `path`. Throws
// std::runtime_error, with the reason, when it cannot.
void saveStandardInput(const std::string& path);
// Moves the file `path` to the standard output that the user sees, diverted or
// not. The file is removed before it is copied, so that nothing is left behind
// when the reader goes away (which ends the process). Throws std::runtime_error,
// with the reason, when it cannot be read or written whole.
void moveToStandardOutput(const std::string& path);
// Whether that stream is a terminal, which can redraw a line in place.
bool userStreamIsTerminal();

}  // namespace platform
