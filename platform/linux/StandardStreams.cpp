#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "OwnFile.h"

namespace platform {

namespace {

// The user's error stream: standard error, or its copy while that is diverted.
int userStream = STDERR_FILENO;
// The same for the standard output.
int userOutput = STDOUT_FILENO;

void flushEverything() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// The first of `paths` that no other process holds, emptied and held by this
// one: the lock goes with the open file, which the streams and the children's
// copies of them keep open. -1 when there is none.
int claimLog(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const int log = openOwnFile(path, 0);
        if (log < 0) continue;
        if (flock(log, LOCK_EX | LOCK_NB) == 0 && ftruncate(log, 0) == 0) return log;
        close(log);
    }
    return -1;
}

}  // namespace

DivertedStreams::DivertedStreams(const std::vector<std::string>& logPaths) {
    int log = claimLog(logPaths);
    if (log < 0) log = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (log < 0) throw std::runtime_error(std::string("cannot write /dev/null: ") + std::strerror(errno));
    flushEverything();
    savedOutput_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    savedError_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    userStream = savedError_;
    userOutput = savedOutput_;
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
    userOutput = STDOUT_FILENO;
}

namespace {

// Whether all of `text` went to `stream`.
bool writeAll(int stream, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(stream, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Copies `from` to its end into `to`, which the failures name.
void copyStream(int from, const std::string& fromName, int to, const std::string& toName) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error("cannot read " + fromName + ": " + std::strerror(errno));
        if (got == 0) return;
        if (!writeAll(to, std::string_view(buffer, static_cast<size_t>(got))))
            throw std::runtime_error("cannot write " + toName + ": " + std::strerror(errno));
    }
}

}  // namespace

void writeToUser(std::string_view text) { writeAll(userStream, text); }

void saveStandardInput(const std::string& path) {
    const int file = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    try {
        copyStream(STDIN_FILENO, "the standard input", file, path);
    } catch (...) {
        close(file);
        throw;
    }
    if (close(file) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

void moveToStandardOutput(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    unlink(path.c_str());
    try {
        copyStream(file, path, userOutput, "the standard output");
    } catch (...) {
        close(file);
        throw;
    }
    close(file);
}

bool userStreamIsTerminal() { return isatty(userStream) == 1; }

}  // namespace platform
