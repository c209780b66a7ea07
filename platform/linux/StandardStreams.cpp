#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace platform {

namespace {

// The user's error stream: standard error, or its copy while that is diverted.
int userStream = STDERR_FILENO;

void flushEverything() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

}  // namespace

DivertedStreams::DivertedStreams(const std::string& logPath) {
    const char* target = logPath.empty() ? "/dev/null" : logPath.c_str();
    const int log = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) throw std::runtime_error(std::string("cannot write ") + target + ": " + std::strerror(errno));
    flushEverything();
    savedOutput_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    savedError_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    userStream = savedError_;
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    close(log);
}

DivertedStreams::~DivertedStreams() {
    flushEverything();
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    close(savedOutput_);
    close(savedError_);
    userStream = STDERR_FILENO;
}

void writeToUser(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(userStream, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

bool userStreamIsTerminal() { return isatty(userStream) == 1; }

}  // namespace platform
