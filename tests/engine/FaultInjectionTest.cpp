// Faults injected around the engine: what is installed beside the plug-in,
// and the backend's settings and log. Each ends with the designed messages and
// frames that pass through unchanged, or with frames retouched as usual when
// the fault is one the backend works around.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "EngineControls.h"
#include "FakeBackend.h"
#include "PlugInLayout.h"
#include "ShadeliftPremiere.h"
#include "TestEnvironment.h"
#include "platform/Environment.h"
#include "platform/Export.h"
#include "platform/Library.h"

namespace {

namespace fs = std::filesystem;
using namespace shadelift;
using enginetest::Controls;
using enginetest::PlugInLayout;
using testsupport::ScopedVariable;

std::mutex shownLock;
std::vector<std::string> shown;

std::vector<std::string> takeShown() {
    std::lock_guard lock(shownLock);
    return std::exchange(shown, {});
}

}  // namespace

// Message boxes of this process land here, as "caption|text".
PLATFORM_EXPORT void shadeliftMessageSink(const char* text, const char* caption) {
    std::lock_guard lock(shownLock);
    shown.push_back(std::string(caption) + "|" + text);
}

namespace {

const fs::path deployedBackend = fs::path(SYNAPLEX_DEPLOY_DIR) / platform::libraryFileName("SynaplexONNXDemo");

struct Fault {
    const char* name;
    std::function<void(PlugInLayout&)> install;
    // Each shown message ("caption|text") holds one of these, in order.
    std::vector<std::string> messages;
    bool retouches;
};

void installRealBackend(PlugInLayout& layout) {
    layout.install(deployedBackend, deployedBackend.filename().string());
    for (const std::string& file : platform::backendRuntimeFileNames())
        layout.install(fs::path(SYNAPLEX_DEPLOY_DIR) / file, file);
}

// The settings folder the backend reads during a fault's check.
fs::path settingsFolder() { return fs::path(platform::environmentVariable("XDG_CONFIG_HOME").value()) / "SOFTWARE"; }

// The system's code for a backend without ONNX Runtime beside it, read by loading one directly.
std::string codeOfABackendWithoutRuntime() {
    PlugInLayout layout("no-runtime");
    const fs::path backend = layout.install(deployedBackend, deployedBackend.filename().string());
    const platform::LibraryHandle loaded = platform::loadLibrary(backend.string());
    const std::string code = std::to_string(platform::lastSystemErrorCode());
    if (loaded) {
        platform::unloadLibrary(loaded);
        return "none: it loads";
    }
    return code;
}

const std::string missingLibrary = "Warning|Synaplex:\nWarning! SYNAPLEXONNX DLL not found:\n";
const std::string noContext = "Kestrova Synaplex error|Synaplex:\nSynaplex libs initialization error: Context creation failed";
const std::string wrongVersion = "Error|Kestrova Shadelift Premiere:\nFailed to load Synaplex library, wrong version";

// Installs each fault beside a plug-in of its own, with the settings in a
// folder of their own and a temporary folder that is a file, so that no log
// can be opened; then checks the engine's messages and a frame.
void checkFaults(const std::vector<Fault>& faults) {
    const fs::path scratch = testsupport::uniqueTemporaryPath("shadelift-faults");
    int serial = 0;
    for (const Fault& fault : faults) {
        fs::remove_all(scratch);
        fs::create_directories(scratch / "config");
        ScopedVariable configHome("XDG_CONFIG_HOME", (scratch / "config").string());
        takeShown();
        {
            // A folder of its own: a library once loaded from a path may stay loaded.
            PlugInLayout layout("faults-" + std::to_string(++serial));
            std::ofstream(scratch / "not-a-folder") << "x";
            ScopedVariable temp("TEMP", (scratch / "not-a-folder").string());
            fault.install(layout);
            ShadeliftVideo engine;
            EXPECT_EQ(engine.initialize(layout.plugInModule(), nullptr), fault.messages.empty()) << fault.name;
            const auto messages = takeShown();
            ASSERT_EQ(messages.size(), fault.messages.size()) << fault.name << ": " << ::testing::PrintToString(messages);
            for (size_t i = 0; i < messages.size(); ++i)
                EXPECT_NE(messages[i].find(fault.messages[i]), std::string::npos) << fault.name << ": " << messages[i];

            Controls controls;
            ASSERT_TRUE(engine.prepareFrame(64, 48));
            engine.setParameters(controls.list());
            // Skin with a darker spot in the middle, which the network evens out.
            ImageRecord& frame = engine.inputImage();
            const float skin[3] = {0.62f, 0.43f, 0.31f};
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const float spot = (x - 32) * (x - 32) + (y - 24) * (y - 24) < 36 ? 0.85f : 1.0f;
                    for (int c = 0; c < 3; ++c) frame.data[(y * 64 + x) * 3 + c] = skin[c] * spot;
                }
            const std::vector<float> input(frame.data, frame.data + 64 * 48 * 3);
            const ImageRecord& output = engine.process(0, true);
            const bool passedThrough = std::equal(input.begin(), input.end(), output.data);
            EXPECT_NE(passedThrough, fault.retouches) << fault.name;
            if (fault.retouches) {
                // The spot's centre comes out lighter and nearer the skin at the corner.
                const auto brightness = [](const float* samples, int x, int y) {
                    const float* pixel = samples + (y * 64 + x) * 3;
                    return pixel[0] + pixel[1] + pixel[2];
                };
                const float spotIn = brightness(input.data(), 32, 24), spotOut = brightness(output.data, 32, 24);
                EXPECT_GT(spotOut, spotIn) << fault.name;
                EXPECT_LT(brightness(output.data, 2, 2) - spotOut, brightness(input.data(), 2, 2) - spotIn)
                    << fault.name;
            }
            EXPECT_TRUE(takeShown().empty()) << fault.name << ": frames show no message";
        }
    }
    fs::remove_all(scratch);
}

TEST(FaultInjection, FaultsBesideThePlugInEndWithTheirMessagesAndFramesThatPassThrough) {
    checkFaults({
        {"no backend", [](PlugInLayout&) {}, {missingLibrary, "\nSynaplex libs not found.", noContext, wrongVersion},
         false},
        {"no ONNX Runtime beside the backend",
         [](PlugInLayout& layout) { layout.install(deployedBackend, deployedBackend.filename().string()); },
         {"\nSynaplex libs failed to load. Error: " + codeOfABackendWithoutRuntime() + "\n", noContext, wrongVersion},
         false},
        {"a backend of another version",
         [](PlugInLayout& layout) { layout.installFakeBackend("FakeBackendVersion1206"); },
         {"|Synaplex:\nSynaplex libs version invalid\n", wrongVersion}, false},
        {"a backend that makes no context",
         [](PlugInLayout& layout) { layout.installFakeBackend("FakeBackendWithoutContext"); },
         {noContext, wrongVersion}, false},
    });
}

// A host may send global set-up again after one that failed, with no set-down
// between: the backend loaded first goes with its context before it loads again.
TEST(FaultInjection, SetUpAgainAfterABackendOfAnotherVersionStartsAfresh) {
    PlugInLayout layout("set-up-twice");
    const fs::path backend = layout.installFakeBackend("FakeBackendVersion1206");
    const std::vector<std::string>* calls = nullptr;
    platform::LibraryHandle sameLibrary = nullptr;
    {
        ShadeliftVideo engine;
        EXPECT_FALSE(engine.initialize(layout.plugInModule(), nullptr));
        // Loaded by the engine, this handle reaches the same instance.
        sameLibrary = platform::loadLibrary(backend.string());
        ASSERT_TRUE(sameLibrary) << platform::lastSystemErrorText();
        calls = reinterpret_cast<FakeCallsFunction>(platform::findSymbol(sameLibrary, fakeCallsSymbol))();
        EXPECT_FALSE(engine.initialize(layout.plugInModule(), nullptr));
        takeShown();
    }
    ASSERT_FALSE(calls->empty());
    const std::string created = calls->front();
    EXPECT_TRUE(created.starts_with("createContext ")) << created;
    EXPECT_EQ(*calls, (std::vector<std::string>{created, "getSynaplexVersion ctx", "deleteContext ctx", created,
                                                "getSynaplexVersion ctx", "deleteContext ctx"}));
    platform::unloadLibrary(sameLibrary);
}

// The settings store of files under XDG_CONFIG_HOME.
TEST(FaultInjection, SettingsAndLogFaultsAreWorkedAround) {
    checkFaults({
        {"settings that cannot be read",
         [](PlugInLayout& layout) {
             installRealBackend(layout);
             // The key's file is a folder.
             fs::create_directories(settingsFolder() / "Synaplex.settings");
         },
         {}, true},
        {"a log folder that cannot be written",
         [](PlugInLayout& layout) {
             installRealBackend(layout);
             fs::create_directories(settingsFolder());
             std::ofstream(settingsFolder() / "Synaplex.settings") << "logging=1\n";
         },
         {}, true},
    });
}

}  // namespace
