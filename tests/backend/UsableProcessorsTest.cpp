// The processors a process may run on, and the threads that follow from them.

#include "platform/Processors.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ModelLogicONNX.h"
#include "RuntimeLibraries.h"

namespace {

std::vector<int> processorsOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    std::vector<int> processors;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &set)) processors.push_back(processor);
    return processors;
}

cpu_set_t setOf(const std::vector<int>& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int processor : processors) CPU_SET(processor, &set);
    return set;
}

// The count that a child process reports when it may run only on `processors`
// (as under taskset); 255 when the child could not say.
int countInChildUnder(const std::vector<int>& processors) {
    const pid_t child = fork();
    if (child == 0) {
        const cpu_set_t set = setOf(processors);
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(255);
        _exit(static_cast<int>(std::min(platform::usableProcessorCount(), 254u)));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
    return WEXITSTATUS(status);
}

TEST(UsableProcessors, AreThoseTheProcessMayRunOn) {
    const std::vector<int> allowed = processorsOfThisProcess();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(platform::usableProcessorCount(), allowed.size());
    if (allowed.size() < 2) GTEST_SKIP() << "needs two processors to narrow the set";
    EXPECT_EQ(countInChildUnder({allowed.front()}), 1);
    EXPECT_EQ(countInChildUnder({allowed.back()}), 1);
    EXPECT_EQ(countInChildUnder({allowed[0], allowed[1]}), 2);
}

// The threads of this process.
long threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// Keeps the calling thread on `processors` (so also the threads it starts) until destroyed.
class PinnedThread {
public:
    explicit PinnedThread(const std::vector<int>& processors) {
        pthread_getaffinity_np(pthread_self(), sizeof before_, &before_);
        const cpu_set_t set = setOf(processors);
        pinned_ = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
    }
    ~PinnedThread() { pthread_setaffinity_np(pthread_self(), sizeof before_, &before_); }
    bool pinned() const { return pinned_; }

private:
    cpu_set_t before_;
    bool pinned_ = false;
};

TEST(UsableProcessors, OnnxRuntimeRunsOneThreadPerProcessorUpToFive) {
    ASSERT_TRUE(synaplex::loadRuntimeLibraries(SYNAPLEX_DEPLOY_DIR)) << synaplex::loadFailure();
    synaplex::installOrtApi(synaplex::runtimeLibraries().ortApi);
    std::ifstream in(std::string(SHADELIFT_TESTDATA_DIR) + "/conv_nhwc_64.onnx", std::ios::binary);
    const std::vector<char> network{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<int> allowed = processorsOfThisProcess();
    if (allowed.size() < 2) GTEST_SKIP() << "needs two processors to narrow the set";

    // The session's pool has one thread fewer than its count: the thread that runs the network is one of them.
    for (const size_t processors : {size_t{1}, size_t{2}}) {
        const PinnedThread pinned({allowed.begin(), allowed.begin() + processors});
        ASSERT_TRUE(pinned.pinned());
        synaplex::ModelLogicONNX runner;
        const long before = threadCount();
        ASSERT_TRUE(runner.loadModelEx(network.data(), static_cast<int32_t>(network.size()), "", "", 1, 1));
        EXPECT_EQ(threadCount() - before, static_cast<long>(processors) - 1) << processors << " processors";
    }
}

}  // namespace
