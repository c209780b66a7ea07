#pragma once
// Programs run as child processes: the stand-in for CreateProcess with
// redirected handles. The program is looked up on the search path and gets its
// arguments as a vector, never through a shell, so no argument can change what
// runs. It gets this process's environment, where the system allows with its
// large allocations on huge pages.

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// What a child's standard stream is connected to.
enum class ChildStream {
    none,       // the null device
    pipe,       // a pipe that the caller writes (input) or reads (output, error)
    collected,  // output or error only: gathered in the background, read with collected()
};

class ChildProcess {
public:
    // Starts arguments[0] with the rest as its arguments. Throws
    // std::runtime_error, naming the program and the reason, when it cannot start.
    ChildProcess(const std::vector<std::string>& arguments, ChildStream input, ChildStream output,
                 ChildStream error);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is asked to end, then waited for.
    ~ChildProcess();

    // Writes all of `size` bytes to its input pipe; false when it no longer reads.
    bool write(const void* data, size_t size);
    void closeInput();
    // Reads up to `size` bytes from its output or error pipe, fewer only at the end
    // of the stream; returns how many.
    size_t readOutput(void* data, size_t size);
    size_t readError(void* data, size_t size);

    // Sends it the interrupt that Ctrl-C sends.
    void interrupt();
    // Tells it that its terminal closed.
    void hangUp();
    // Waits for its end: its exit code, or 128 + the signal that ended it.
    int wait();
    // What a collected stream held; complete once wait() has returned.
    std::string collectedOutput() const;
    std::string collectedError() const;

private:
    struct Collector {
        int descriptor = -1;
        std::string text;
        std::thread reader;
    };
    static size_t readFully(int descriptor, void* data, size_t size);
    void startCollecting(Collector& collector);
    std::string textOf(const Collector& collector) const;
    void finishCollecting(Collector& collector);

    int pid_ = -1;
    int exitStatus_ = -1;
    int input_ = -1, output_ = -1, error_ = -1;
    Collector collectedOutput_, collectedError_;
    mutable std::mutex collectedLock_;
};

}  // namespace platform
