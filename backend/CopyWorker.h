#pragma once
// One thread that runs jobs handed to it one at a time, beside its caller: the
// tiled prediction's copies while the network runs. Made once per prediction,
// so that no thread is started per tile; it takes a smaller share of the
// processor than the network's threads where the system allows.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace synaplex {

class CopyWorker {
public:
    // Starts the thread; a thread that cannot be started raises std::system_error.
    CopyWorker();
    // Finishes the job in hand, then stops the thread.
    ~CopyWorker();
    CopyWorker(const CopyWorker&) = delete;
    CopyWorker& operator=(const CopyWorker&) = delete;

    // Hands over a job; the previous one must have been waited for.
    void start(std::function<void()> job);
    // Waits until the job handed over has finished (at once without one) and
    // returns what it threw, if anything.
    std::exception_ptr wait();

private:
    void serve();

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace synaplex
