// ONNX Runtime's telemetry stays off: the process-wide opt-out is in place
// before ONNX Runtime makes an environment, and the runner turns telemetry
// events off on the environment it makes (the only control of Windows' events).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ModelLogicONNX.h"
#include "OrtSupport.h"
#include "RuntimeLibraries.h"
#include "RuntimeTelemetry.h"
#include "platform/Environment.h"

namespace {

using namespace synaplex;

TEST(RuntimeTelemetry, TheOptOutIsSetUnlessTheUserChoseAValue) {
    const std::optional<std::string> before = platform::environmentVariable(runtimeTelemetryOptOut);
    const struct {
        std::optional<std::string> users, expected;
    } cases[] = {{std::nullopt, "1"}, {"0", "0"}, {"1", "1"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::setEnvironmentVariable(runtimeTelemetryOptOut, c.users));
        keepRuntimeTelemetryOff();
        EXPECT_EQ(platform::environmentVariable(runtimeTelemetryOptOut), c.expected) << c.users.value_or("unset");
    }
    platform::setEnvironmentVariable(runtimeTelemetryOptOut, before);
}

// The environment calls a runner makes, recorded on their way to the real ONNX Runtime.
struct EnvironmentCalls {
    static inline const OrtApi* real = nullptr;
    static inline std::vector<std::string> calls;
    static inline OrtEnv* made = nullptr;
    static inline const OrtEnv* telemetryOff = nullptr;

    static OrtStatus* ORT_API_CALL create(OrtLoggingLevel level, const char* id, const OrtThreadingOptions* options,
                                          OrtEnv** out) noexcept {
        calls.push_back("create");
        OrtStatus* status = real->CreateEnvWithGlobalThreadPools(level, id, options, out);
        made = *out;
        return status;
    }
    static OrtStatus* ORT_API_CALL disableTelemetry(const OrtEnv* environment) noexcept {
        calls.push_back("telemetry off");
        telemetryOff = environment;
        return real->DisableTelemetryEvents(environment);
    }
    static OrtStatus* ORT_API_CALL setProjection(const OrtEnv* environment, OrtLanguageProjection projection) noexcept {
        calls.push_back("projection");
        return real->SetLanguageProjection(environment, projection);
    }
};

TEST(RuntimeTelemetry, TheRunnerTurnsEventsOffOnItsEnvironmentBeforeUsingIt) {
    if (!runtimeLibraries().ortApi) {
        ASSERT_TRUE(loadRuntimeLibraries(SYNAPLEX_DEPLOY_DIR)) << loadFailure();
    }
    // The backend's load has put the opt-out in place for the whole process.
    EXPECT_TRUE(platform::environmentVariable(runtimeTelemetryOptOut).has_value());

    EnvironmentCalls::real = runtimeLibraries().ortApi;
    OrtApi recording = *EnvironmentCalls::real;
    recording.CreateEnvWithGlobalThreadPools = EnvironmentCalls::create;
    recording.DisableTelemetryEvents = EnvironmentCalls::disableTelemetry;
    recording.SetLanguageProjection = EnvironmentCalls::setProjection;
    installOrtApi(&recording);
    {
        ModelLogicONNX runner;
        EXPECT_EQ(EnvironmentCalls::calls, (std::vector<std::string>{"create", "telemetry off", "projection"}));
        EXPECT_NE(EnvironmentCalls::made, nullptr);
        EXPECT_EQ(EnvironmentCalls::telemetryOff, EnvironmentCalls::made);
    }
    installOrtApi(EnvironmentCalls::real);
}

}  // namespace
