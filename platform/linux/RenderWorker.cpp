#include "platform/RenderWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The render lock lets one task run at a time, so one thread serves them all,
// in the order they come. It ends when the plug-in is unloaded.
class RenderWorker {
public:
    RenderWorker() : thread_([this] { serve(); }) {}
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;
    ~RenderWorker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    std::future<void> start(std::function<void()> task) {
        std::packaged_task<void()> work(std::move(task));
        std::future<void> done = work.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(work));
        }
        wake_.notify_one();
        return done;
    }

private:
    void serve() {
        for (;;) {
            std::packaged_task<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                work = std::move(tasks_.front());
                tasks_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts when the rest is ready
};

}  // namespace

std::future<void> startRenderTask(std::function<void()> task) {
    static RenderWorker worker;
    return worker.start(std::move(task));
}

}  // namespace platform
