// What the programs that the command starts get besides their arguments.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestEnvironment.h"
#include "platform/ChildProcess.h"

namespace {

// The value of the environment variable `name` in a child.
std::string inChild(const std::string& name) {
    platform::ChildProcess shell({"sh", "-c", "printf %s \"$" + name + "\""}, platform::ChildStream::none,
                                 platform::ChildStream::collected, platform::ChildStream::none);
    EXPECT_EQ(shell.wait(), 0);
    return shell.collectedOutput();
}

TEST(ChildEnvironment, ChildrenGetGlibcTunedForFramesUnlessTheUserChoseOtherwise) {
    const struct {
        std::optional<std::string> own;
        std::string child;
    } cases[] = {
        {std::nullopt, "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
        {"", "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0:glibc.malloc.arena_max=1"},
        {"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1"},
    };
    for (const auto& c : cases) {
        const testsupport::ScopedVariable tunables("GLIBC_TUNABLES", c.own);
        EXPECT_EQ(inChild("GLIBC_TUNABLES"), c.child) << c.own.value_or("(unset)");
    }
    // Whatever else the environment holds reaches the child unchanged.
    const testsupport::ScopedVariable other("SHADELIFT_CHILD_TEST", "a b=c");
    EXPECT_EQ(inChild("SHADELIFT_CHILD_TEST"), "a b=c");
}

}  // namespace
