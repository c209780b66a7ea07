#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace platform {

namespace {

struct Pipe {
    int read = -1, write = -1;
};

Pipe openPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    return {ends[0], ends[1]};
}

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

// The child's end of one standard stream; the parent keeps the other end of a pipe.
class StreamSetup {
public:
    StreamSetup(ChildStream kind, int target, bool childReads) : target_(target), childReads_(childReads) {
        if (kind != ChildStream::none) ends_ = openPipe();
        none_ = kind == ChildStream::none;
    }
    ~StreamSetup() {
        closeDescriptor(ends_.read);
        closeDescriptor(ends_.write);
    }
    void addTo(posix_spawn_file_actions_t& actions) const {
        if (none_) {
            posix_spawn_file_actions_addopen(&actions, target_, "/dev/null", childReads_ ? O_RDONLY : O_WRONLY, 0);
            return;
        }
        posix_spawn_file_actions_adddup2(&actions, childReads_ ? ends_.read : ends_.write, target_);
    }
    // The parent's end, handed over once the child has started.
    int takeParentEnd() {
        closeDescriptor(childReads_ ? ends_.read : ends_.write);
        const int end = childReads_ ? ends_.write : ends_.read;
        ends_ = {};
        return end;
    }

private:
    Pipe ends_;
    int target_;
    bool childReads_;
    bool none_ = true;
};

// This process's environment, with glibc tuned for ffmpeg's frame-sized
// allocations, each made anew per frame: on huge pages, because on a virtual
// machine the page faults of filling a frame cost more than the copy into it;
// and from one arena, because a thread's own arena gives its emptied heap back
// to the system, so that an encoder reading its input pipe on a thread of its
// own faulted a new frame in every time. A choice of the user's own is kept.
std::vector<std::string> childEnvironment() {
    const std::string tunables = "GLIBC_TUNABLES=";
    const std::string defaults[] = {"glibc.malloc.hugetlb=1", "glibc.malloc.arena_max=1"};
    const auto withDefaults = [&](std::string entry) {
        for (const std::string& tunable : defaults)
            if (entry.find(tunable.substr(0, tunable.find('=') + 1)) == std::string::npos)
                entry += (entry.size() > tunables.size() ? ":" : "") + tunable;
        return entry;
    };
    std::vector<std::string> variables;
    bool tunablesSet = false;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        if (entry.starts_with(tunables)) {
            tunablesSet = true;
            entry = withDefaults(std::move(entry));
        }
        variables.push_back(std::move(entry));
    }
    if (!tunablesSet) variables.push_back(withDefaults(tunables));
    return variables;
}

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, ChildStream input, ChildStream output,
                           ChildStream error) {
    if (arguments.empty()) throw std::runtime_error("no program to run");
    if (input == ChildStream::collected) throw std::runtime_error("a child's input cannot be collected");
    StreamSetup inputSetup(input, STDIN_FILENO, true), outputSetup(output, STDOUT_FILENO, false),
        errorSetup(error, STDERR_FILENO, false);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    inputSetup.addTo(actions);
    outputSetup.addTo(actions);
    errorSetup.addTo(actions);
    // The child starts with the default handling of the signals this process changes.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<std::string> environment = childEnvironment();
    const std::vector<char*> envp = pointersTo(environment);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) throw std::runtime_error("cannot run " + arguments[0] + ": " + std::strerror(result));
    pid_ = pid;

    if (input == ChildStream::pipe) input_ = inputSetup.takeParentEnd();
    if (output == ChildStream::pipe) output_ = outputSetup.takeParentEnd();
    if (error == ChildStream::pipe) error_ = errorSetup.takeParentEnd();
    if (output == ChildStream::collected) {
        collectedOutput_.descriptor = outputSetup.takeParentEnd();
        startCollecting(collectedOutput_);
    }
    if (error == ChildStream::collected) {
        collectedError_.descriptor = errorSetup.takeParentEnd();
        startCollecting(collectedError_);
    }
}

ChildProcess::~ChildProcess() {
    closeDescriptor(input_);
    closeDescriptor(output_);
    closeDescriptor(error_);
    if (exitStatus_ < 0 && pid_ > 0) {
        kill(pid_, SIGTERM);
        wait();
    }
}

bool ChildProcess::write(const void* data, size_t size) {
    // A child that has gone makes the write fail with EPIPE. The signal it also
    // raises is held back on this thread and taken, so that it neither ends this
    // process nor reaches a handler that reads it as the user's reader gone.
    sigset_t brokenPipe, previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    const auto* bytes = static_cast<const char*>(data);
    bool whole = true;
    while (size > 0) {
        const ssize_t written = ::write(input_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written < 0 && errno == EPIPE) {
                const timespec now{};
                sigtimedwait(&brokenPipe, nullptr, &now);
            }
            whole = false;
            break;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return whole;
}

void ChildProcess::closeInput() { closeDescriptor(input_); }

size_t ChildProcess::readFully(int descriptor, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(descriptor, bytes + total, size - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

size_t ChildProcess::readOutput(void* data, size_t size) { return readFully(output_, data, size); }

size_t ChildProcess::readError(void* data, size_t size) { return readFully(error_, data, size); }

void ChildProcess::startCollecting(Collector& collector) {
    collector.reader = std::thread([this, &collector] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(collector.descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            std::lock_guard lock(collectedLock_);
            collector.text.append(buffer, static_cast<size_t>(got));
        }
    });
}

void ChildProcess::finishCollecting(Collector& collector) {
    if (collector.reader.joinable()) collector.reader.join();
    closeDescriptor(collector.descriptor);
}

std::string ChildProcess::textOf(const Collector& collector) const {
    std::lock_guard lock(collectedLock_);
    return collector.text;
}

void ChildProcess::interrupt() {
    if (exitStatus_ < 0) kill(pid_, SIGINT);
}

void ChildProcess::hangUp() {
    if (exitStatus_ < 0) kill(pid_, SIGHUP);
}

int ChildProcess::wait() {
    if (exitStatus_ >= 0) return exitStatus_;
    closeInput();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    // The streams end with the child, unless a child of its own still holds them.
    finishCollecting(collectedOutput_);
    finishCollecting(collectedError_);
    return exitStatus_;
}

std::string ChildProcess::collectedOutput() const { return textOf(collectedOutput_); }

std::string ChildProcess::collectedError() const { return textOf(collectedError_); }

}  // namespace platform
