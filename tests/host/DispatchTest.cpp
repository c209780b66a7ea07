// The entry point's dispatch and the commands of the plug-in's life: about,
// global set-up and set-down, errors turned into codes and messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "HostFailure.h"
#include "HostedPlugIn.h"
#include "platform/Library.h"

namespace hosttest {
namespace {

// Sends commands through the loaded plug-in's entry point and checks what each one returns: the
// error code, the return message, the out flags and the version, along with the message boxes the
// host collected and the suites still acquired. Most tests build a HostedPlugIn with ready false
// so that they can send set-up themselves. To tell whether a backend is loaded, a test renders the
// darker-patch skin and compares it with the input: unchanged output means frames pass through.
// Each expected flag word here includes refresh, ORed onto the command's own flags.
constexpr int32_t refresh = host::outFlagRefreshUi;

// Whether the skin with a darker patch, which the effect lightens, comes out as it went in.
bool rendersUnchanged(HostedPlugIn& plugIn, EffectInstance& effect) {
    // The output takes the input's size and format, so that samePixels compares frames of the same
    // shape.
    FrameWorld input = skinWithDarkerPatch();
    FrameWorld output(input.width(), input.height(), input.format());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void and this helper returns a bool.
    EXPECT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
    return output.samePixels(input);
}

TEST(Dispatch, UnknownSelectorsDoNothingButAskForARefresh) {
    HostedPlugIn plugIn({}, false);
    // Includes values outside any command range (1000 and -1). Each one must come back with no
    // error, only the refresh flag, a zero second flag word and an empty message.
    for (int32_t selector : {2, 5, 6, 7, 8, 9, 10, 12, 16, 17, 18, 19, 20, 21, 22, 25, 1000, -1}) {
        const CommandResult result = plugIn.host.send(selector);
        EXPECT_EQ(result.error, host::noError) << selector;
        EXPECT_EQ(result.out.outFlags, refresh) << selector;
        EXPECT_EQ(result.out.outFlags2, 0) << selector;
        EXPECT_EQ(result.returnMessage(), "") << selector;
    }
    // Ignored selectors must not raise a message box either.
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
}

TEST(Dispatch, AboutNamesTheProductItsVersionAndPurpose) {
    HostedPlugIn plugIn({}, false);
    const CommandResult result = plugIn.host.about();
    EXPECT_EQ(result.error, host::noError);
    // The two lines of the about text are separated by a carriage return, not a newline.
    EXPECT_EQ(result.returnMessage(), "Kestrova Shadelift Premiere v1.0\rFor using lut files.");
    EXPECT_EQ(result.out.outFlags, refresh);
    // Every suite the command acquired must have been released by the time it returns.
    EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0);
}

TEST(Dispatch, GlobalSetupReportsItsVersionAndFlagsEvenWhenInitialisationFails) {
    const struct {
        std::string file;
        size_t messages;
    } cases[] = {{plugInFile(), 0}, {plugInCopyWithoutBackend(), 4}};
    for (const auto& c : cases) {
        HostedPlugIn plugIn({}, false, c.file);
        const CommandResult result = plugIn.host.globalSetup();
        EXPECT_EQ(result.error, host::noError) << c.file;
        EXPECT_EQ(result.out.version, 0x00080607u) << c.file;
        EXPECT_EQ(result.out.outFlags, 0x06000440 | refresh) << c.file;
        EXPECT_EQ(result.out.outFlags2, 0x00001480) << c.file;
        EXPECT_EQ(result.returnMessage(), "") << c.file;
        const auto shown = plugIn.host.takeMessages();
        // A wrong count ends the test here. The last message is read only when some were expected,
        // so back() never runs on an empty vector.
        ASSERT_EQ(shown.size(), c.messages) << c.file;
        if (!shown.empty()) {
            EXPECT_EQ(shown.back().text,
                      "Kestrova Shadelift Premiere:\nFailed to load Synaplex library, wrong version");
        }
        // Suites are released even when initialisation failed.
        EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0);
    }
}

// A synaplex folder that links to itself: the loader cannot tell whether it
// exists and throws, past the engine, to the entry point, which answers with
// its message and no code; no message box, and frames pass through.
TEST(Dispatch, ALoaderFileSystemErrorEndsGlobalSetupWithTheMessageAndFramesPassThrough) {
    namespace fs = std::filesystem;
    // Calling plugInCopyWithoutBackend also makes a copy. Climbing two parents from that copy
    // reaches the temporary directory, so the looping folder sits beside the per-test folders
    // rather than inside one.
    const fs::path folder = fs::path(plugInCopyWithoutBackend()).parent_path().parent_path() / "looping-synaplex";
    // Clears what an earlier run left behind; copy_file below throws if the copy already exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path copy = folder / fs::path(plugInFile()).filename();
    fs::copy_file(plugInFile(), copy);
    std::error_code linkError;
    // The relative target "synaplex" makes the link point at itself. The error_code overload
    // reports failure instead of throwing, so systems that cannot make links skip the test.
    fs::create_directory_symlink("synaplex", folder / "synaplex", linkError);
    if (linkError) GTEST_SKIP() << "this system makes no symbolic link: " << linkError.message();

    HostedPlugIn plugIn({}, false, copy.string());
    const CommandResult result = plugIn.host.globalSetup();
    EXPECT_EQ(result.error, host::noError);
    // Unlike the 516 cases below, the message carries no code suffix, and the error field still
    // reads noError.
    EXPECT_EQ(result.returnMessage(), "Shadelift PREMIERE Error!");
    EXPECT_EQ(result.out.outFlags, 0x06000440 | refresh);
    EXPECT_TRUE(plugIn.host.takeMessages().empty());

    // Parameter set-up is sent by hand because the plug-in was built with ready false.
    ASSERT_EQ(plugIn.host.parameterSetup().error, host::noError);
    EffectInstance effect = plugIn.host.newInstance();
    Controls{}.applyTo(effect);
    EXPECT_TRUE(rendersUnchanged(plugIn, effect));
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
    // Set-down must also succeed after a set-up whose backend load threw.
    EXPECT_EQ(plugIn.host.globalSetdown().error, host::noError);
}

TEST(Dispatch, AMissingSuiteEndsTheCommandWith516AndItsMessage) {
    const struct {
        const char* suite;
        int32_t selector;
        int32_t outFlags;
    } cases[] = {
        {"PF ANSI Suite", 0, refresh},
        {"AEGP Utility Suite", 1, 0x06000440 | refresh},
    };
    for (const auto& c : cases) {
        // Each case withholds one suite from the host and sends one selector. Only the expected
        // out flags differ between the cases.
        HostedPlugIn plugIn({.withheldSuites = {c.suite}}, false);
        const CommandResult result = plugIn.host.send(c.selector);
        EXPECT_EQ(result.error, 516) << c.suite;
        // The message ends with the code itself.
        EXPECT_EQ(result.returnMessage(), "Shadelift PREMIERE Error! 516") << c.suite;
        EXPECT_EQ(result.out.outFlags, c.outFlags) << c.suite;
        EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0) << c.suite;
    }
}

TEST(Dispatch, CommandsWithoutTheirRecordsAreRefusedWithAMessage) {
    HostedPlugIn plugIn;
    // Each command is sent without its effect, parameter or extra records.
    for (const host::Command command : {host::Command::render, host::Command::event, host::Command::smartPreRender,
                                        host::Command::smartRender}) {
        const CommandResult result = plugIn.host.send(static_cast<int32_t>(command));
        EXPECT_EQ(result.error, 516) << static_cast<int>(command);
        EXPECT_EQ(result.returnMessage(), "Shadelift PREMIERE Error! 516") << static_cast<int>(command);
    }
}

TEST(Dispatch, GlobalSetdownBeforeAnyRenderSucceeds) {
    HostedPlugIn plugIn;
    // Set-down comes straight after the set-up run by HostedPlugIn, with no render in between.
    const CommandResult result = plugIn.host.globalSetdown();
    EXPECT_EQ(result.error, host::noError);
    EXPECT_EQ(result.out.outFlags, refresh);
    // A second set-down finds nothing left to release.
    EXPECT_EQ(plugIn.host.globalSetdown().error, host::noError);
    // It let go of the backend all the same: the next frame passes through, without a message.
    EffectInstance effect = plugIn.host.newInstance();
    // Sensitivity 100 with the other visible controls at their defaults; a loaded backend would
    // lighten the patch.
    Controls{0, 100, 0, 2, 1}.applyTo(effect);
    EXPECT_TRUE(rendersUnchanged(plugIn, effect));
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
    // And the next set-up retouches again.
    ASSERT_EQ(plugIn.host.globalSetup().error, host::noError);
    // The patch is lightened again, so the new set-up has reloaded the backend.
    EXPECT_FALSE(rendersUnchanged(plugIn, effect));
}

// Set-down lets go of the backend, so that unloading the plug-in waits for no
// thread of ONNX Runtime; the next set-up loads it again.
TEST(Dispatch, GlobalSetdownReleasesTheBackendAndTheNextSetupLoadsItAgain) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    Controls{0, 100, 0, 2, 1}.applyTo(effect);
    FrameWorld input = skinWithDarkerPatch();
    // Each call renders into a fresh output, so results from before set-down, after set-down and
    // after the new set-up can be compared with one another.
    const auto render = [&] {
        FrameWorld output(input.width(), input.height(), input.format());
        EXPECT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        return output;
    };
    const FrameWorld retouched = render();
    // If the first render did not retouch the frame, the pass-through check below would prove
    // nothing.
    ASSERT_FALSE(retouched.samePixels(input));

    ASSERT_EQ(plugIn.host.globalSetdown().error, host::noError);
    EXPECT_TRUE(render().samePixels(input)) << "a frame after set-down has no backend to retouch it";

    ASSERT_EQ(plugIn.host.globalSetup().error, host::noError);
    // The reloaded backend must reproduce the first result exactly, not merely change the frame.
    EXPECT_TRUE(render().samePixels(retouched));
    EXPECT_TRUE(plugIn.host.takeMessages().empty());
}

// Each system's loader words the first two reasons its own way.
TEST(Dispatch, TheHostRefusesFilesThatAreNoPlugIn) {
    const std::string deployed = SHADELIFT_DEPLOY_DIR;
    // The three cases are a text file, a path with nothing at it, and a real library without the
    // effect description. The failure text must contain at least one of the listed reasons, and it
    // must always contain the file's path.
    const struct {
        std::string file;
        std::vector<std::string> reasons;
    } cases[] = {
        {std::string(SHADELIFT_SOURCE_DIR) + "/README.md",
         {"not a 64-bit little-endian ELF library", "cannot be read as a library"}},
        {deployed + "/no-such-plug-in.aex", {"cannot be opened", "cannot be read as a library"}},
        {deployed + "/synaplex/" + platform::libraryFileName("SynaplexONNXDemo"), {"carries no effect description"}},
    };
    for (const auto& c : cases) {
        StandInHost host;
        try {
            host.loadPlugIn(c.file);
            // Reached only if loading returned normally. Any exception other than HostFailure
            // escapes and fails the test.
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const HostFailure& failure) {
            const std::string said = failure.what();
            EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(),
                                    [&](const std::string& reason) { return said.find(reason) != said.npos; }))
                << said;
            // The path must appear in the text whichever reason was given.
            EXPECT_NE(said.find(c.file), said.npos) << said;
        }
    }
}

}  // namespace
}  // namespace hosttest
