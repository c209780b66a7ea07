/*
 * Checks parallelFor, which runs an operation over an inclusive index range. It either makes one
 * call on the calling thread or splits the range into contiguous chunks, one per thread, with the
 * last chunk run by the caller. CallRecorder's op() logs each call's range and whether it ran on
 * the thread that built the recorder, under a mutex because workers call it at the same time.
 * calls() sorts the log by range, so results don't depend on the order threads finish. The tests
 * cover chunk sizes, the sequential path, empty ranges, full coverage and an exception rethrown
 * after every chunk ran.
 */
#include "ParallelFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace synaplex {
namespace {

using Range = std::pair<int, int>;

// What one call of the operation saw.
struct Call {
    Range range;
    bool onCallingThread;
};

// Records every call of the operation; `failingBegin` makes the call that
// starts there throw once it is recorded.
class CallRecorder {
public:
    // No range in these tests starts at INT32_MIN, so by default no call throws.
    explicit CallRecorder(int failingBegin = INT32_MIN) : failingBegin_(failingBegin) {}

    std::function<void(int, int)> op() {
        return [this](int begin, int end) {
            {
                std::lock_guard lock(mutex_);
                // caller_ was taken when the recorder was built, on the test's own thread.
                calls_.push_back({{begin, end}, std::this_thread::get_id() == caller_});
            }
            // The throw comes after the call is logged, so a failing chunk still shows in the
            // ranges.
            if (begin == failingBegin_) throw std::runtime_error("chunk failed");
        };
    }

    // The calls ordered by their first index.
    std::vector<Call> calls() const {
        std::vector<Call> sorted = calls_;
        // Ranges compare by first index and then by last index.
        std::sort(sorted.begin(), sorted.end(), [](const Call& a, const Call& b) { return a.range < b.range; });
        return sorted;
    }

    std::vector<Range> ranges() const {
        std::vector<Range> result;
        for (const Call& call : calls()) result.push_back(call.range);
        return result;
    }

private:
    int failingBegin_;
    std::thread::id caller_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::vector<Call> calls_;
};

TEST(ParallelForTest, SplitsTheRangeIntoOneChunkPerThreadAndRunsTheLastOnTheCaller) {
    struct Case {
        int first;
        int last;
        unsigned processors;
        std::vector<Range> chunks;
    };
    // The chunk size is the count divided by the threads, rounded up. For 0..9 on 4 threads, 10 /
    // 4 gives 3: 0-2, 3-5, 6-8 and 9. For -4..5 on 3 threads, 10 / 3 gives 4.
    const Case cases[] = {
        {0, 2, 8, {{0, 0}, {1, 1}, {2, 2}}},  // fewer rows than threads: one row each
        {0, 9, 4, {{0, 2}, {3, 5}, {6, 8}, {9, 9}}},
        {0, 4, 4, {{0, 1}, {2, 3}, {4, 4}}},  // the rounded-up chunk leaves the fourth thread nothing
        {5, 9, 0, {{5, 7}, {8, 9}}},          // unknown thread count counts as two
        {-4, 5, 3, {{-4, -1}, {0, 3}, {4, 5}}},
        {3, 3, 8, {{3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " on " << c.processors << " threads");
        CallRecorder recorder;
        EXPECT_TRUE(parallelFor(true, c.first, c.last, recorder.op(), c.processors));
        EXPECT_EQ(recorder.ranges(), c.chunks);
        const std::vector<Call> calls = recorder.calls();
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].onCallingThread, i + 1 == calls.size()) << "chunk " << i;
    }
}

TEST(ParallelForTest, SequentialLoopRunsTheWholeRangeOnceOnTheCaller) {
    CallRecorder recorder;
    EXPECT_TRUE(parallelFor(false, 2, 7, recorder.op(), 8));
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].range, Range(2, 7));
    EXPECT_TRUE(recorder.calls()[0].onCallingThread);
}

TEST(ParallelForTest, EmptyRangeRunsNothing) {
    for (bool parallel : {false, true}) {
        CallRecorder recorder;
        // 5..4 is empty: no call is made and false is returned.
        EXPECT_FALSE(parallelFor(parallel, 5, 4, recorder.op()));
        EXPECT_TRUE(recorder.calls().empty());
    }
}

TEST(ParallelForTest, MachineThreadCountCoversEveryIndexOnce) {
    std::vector<int> visits(1000, 0);
    // Without a thread count the machine's own count is used.
    EXPECT_TRUE(parallelFor(true, 0, 999, [&](int begin, int end) {
        for (int i = begin; i <= end; ++i) ++visits[static_cast<size_t>(i)];
    }));
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 1000);
}

TEST(ParallelForTest, ChunkExceptionIsRethrownAfterAllChunksRan) {
    // Chunks of 0..9 on four threads start at 0, 3, 6 (workers) and 9 (caller).
    for (int failingBegin : {0, 3, 9}) {
        SCOPED_TRACE(failingBegin);
        CallRecorder recorder(failingBegin);
        try {
            parallelFor(true, 0, 9, recorder.op(), 4);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "chunk failed");
        }
        // All four chunks are logged even when the first or the caller's chunk throws, so the
        // rethrow waits for every chunk.
        EXPECT_EQ(recorder.ranges(), (std::vector<Range>{{0, 2}, {3, 5}, {6, 8}, {9, 9}}));
    }
}

}  // namespace
}  // namespace synaplex
