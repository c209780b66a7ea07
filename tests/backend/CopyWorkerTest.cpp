#include "CopyWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace synaplex {
namespace {

// Jobs run one after another on one thread that is not the caller's; what a
// job throws comes back from wait once, and the worker goes on.
TEST(CopyWorkerTest, RunsEachJobOnItsThreadAndHandsBackWhatItThrew) {
    CopyWorker worker;
    EXPECT_EQ(worker.wait(), nullptr) << "nothing handed over yet";
    std::vector<std::thread::id> threads;
    for (int job = 0; job < 3; ++job) {
        worker.start([&threads] { threads.push_back(std::this_thread::get_id()); });
        EXPECT_EQ(worker.wait(), nullptr);
    }
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], threads[0]);
    EXPECT_EQ(threads[2], threads[0]);

    worker.start([] { throw std::runtime_error("copy failed"); });
    const std::exception_ptr error = worker.wait();
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_EQ(worker.wait(), nullptr) << "an error is handed back once";
    bool ranAfterError = false;
    worker.start([&ranAfterError] { ranAfterError = true; });
    EXPECT_EQ(worker.wait(), nullptr);
    EXPECT_TRUE(ranAfterError);
}

// A job handed over and never waited for still runs whole before the worker
// is gone: the tiled prediction's buffers outlive it.
TEST(CopyWorkerTest, FinishesTheJobInHandBeforeItStops) {
    std::atomic<bool> finished{false};
    {
        CopyWorker worker;
        worker.start([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

#ifndef _WIN32
// The worker's thread weighs less than its caller's, which stays as it was.
TEST(CopyWorkerTest, TakesASmallerShareOfTheProcessorThanItsCaller) {
    const auto niceOf = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int callerNice = niceOf();
    int workerNice = callerNice;
    CopyWorker worker;
    worker.start([&] { workerNice = niceOf(); });
    ASSERT_EQ(worker.wait(), nullptr);
    EXPECT_EQ(niceOf(), callerNice);
    EXPECT_EQ(workerNice, std::min(callerNice + 10, 19));
}
#else
// Windows runs a thread of lower priority only while no normal one is ready,
// so in a busy host the copies, and the frame, would wait: the worker keeps
// normal priority, as does its caller.
TEST(CopyWorkerTest, KeepsNormalPriorityOnWindows) {
    int workerPriority = THREAD_PRIORITY_ERROR_RETURN;
    CopyWorker worker;
    worker.start([&] { workerPriority = GetThreadPriority(GetCurrentThread()); });
    ASSERT_EQ(worker.wait(), nullptr);
    EXPECT_EQ(workerPriority, THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}
#endif

}  // namespace
}  // namespace synaplex
