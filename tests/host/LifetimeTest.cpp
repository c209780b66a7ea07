// A host that quits, or unloads the plug-in, while the plug-in is set up (no
// global set-down): the process still ends normally, without a crash or a hang.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "HostedPlugIn.h"
#include "TestEnvironment.h"
#include "platform/Environment.h"

namespace hosttest {
namespace {

// The backend that was never set down stays with the process on purpose.
std::string withoutLeakCheck() {
    return platform::environmentVariable("ASAN_OPTIONS").value_or("") + ":detect_leaks=0";
}

void renderThenQuit(bool unloadFirst) {
    HostOptions options;
    options.setdownBeforeUnload = false;
    HostedPlugIn plugIn(options);
    EffectInstance effect = plugIn.host.newInstance();
    Controls{}.applyTo(effect);
    FrameWorld input = skinWithDarkerPatch();
    FrameWorld output(input.width(), input.height(), input.format());
    if (plugIn.host.render(effect, input, output).error != host::noError || output.samePixels(input)) std::exit(2);
    if (unloadFirst) plugIn.host.unloadPlugIn();
    // Leaves the host and the engine to the process's end, as a quitting host does.
    std::exit(0);
}

TEST(Lifetime, QuittingOrUnloadingWithoutSetdownEndsTheProcessNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::ScopedVariable leaks("ASAN_OPTIONS", withoutLeakCheck());
    EXPECT_EXIT(renderThenQuit(false), ::testing::ExitedWithCode(0), "") << "quitting";
    EXPECT_EXIT(renderThenQuit(true), ::testing::ExitedWithCode(0), "") << "unloading, then quitting";
}

}  // namespace
}  // namespace hosttest
