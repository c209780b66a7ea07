#pragma once
// The process's own standard output and error streams. Libraries that write
// diagnostics there can be diverted to a file while they run; what the user
// should read still reaches the original error stream.

#include <string>
#include <string_view>

namespace platform {

// While it lives, both streams of the process (including what the libraries
// and child processes write to them) go to the file `logPath`, which it
// empties first; an empty path discards them. Throws std::runtime_error, with
// the reason, when the file cannot be opened.
class DivertedStreams {
public:
    explicit DivertedStreams(const std::string& logPath);
    DivertedStreams(const DivertedStreams&) = delete;
    DivertedStreams& operator=(const DivertedStreams&) = delete;
    ~DivertedStreams();

private:
    int savedOutput_ = -1;
    int savedError_ = -1;
};

// Writes to the error stream that the user sees, diverted or not.
void writeToUser(std::string_view text);
// Whether that stream is a terminal, which can redraw a line in place.
bool userStreamIsTerminal();

}  // namespace platform
