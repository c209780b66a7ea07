#pragma once

#include <stdexcept>
#include <string>

namespace shadelift::cli {

// Exit statuses besides 0 and an interrupt's own.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Why the command stops: one line for the user and the exit status that reports it.
class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const std::string& line, int exitStatus = exitFailed)
        : std::runtime_error(line), exitStatus_(exitStatus) {}
    int exitStatus() const { return exitStatus_; }

private:
    int exitStatus_;
};

// A failure about one file: "FILE: what is wrong".
inline CommandFailure fileFailure(const std::string& file, const std::string& problem) {
    return CommandFailure(file + ": " + problem);
}

}  // namespace shadelift::cli
