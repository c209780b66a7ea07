/*
 * Runs handed-over jobs on one background thread that shares a mutex and condition variable with
 * its caller. start stores the job and sets busy_; serve runs the job unlocked and keeps any
 * exception; wait blocks until busy_ clears and takes that exception.
 */
#include "CopyWorker.h"

#include <utility>

#include "platform/ThreadShare.h"

namespace synaplex {

CopyWorker::CopyWorker() : thread_([this] { serve(); }) {}

CopyWorker::~CopyWorker() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CopyWorker::start(std::function<void()> job) {
    {
        std::lock_guard lock(lock_);
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

std::exception_ptr CopyWorker::wait() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return !busy_; });
    return std::exchange(error_, nullptr);
}

void CopyWorker::serve() {
    // The caller's own work (the network) goes first where both want a core.
    platform::lowerThreadShare();
    std::unique_lock lock(lock_);
    for (;;) {
        // A job handed over before the stop still runs.
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        // Reached only when stopping with nothing pending, since busy_ stays true until a
        // handed-over job has run.
        if (!busy_) return;
        const std::function<void()> job = std::exchange(job_, nullptr);
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace synaplex
