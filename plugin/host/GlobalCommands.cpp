#include "GlobalCommands.h"

#include <mutex>

#include "PluginState.h"
#include "ShadeliftPremiere.h"
#include "SuiteAccess.h"
#include "platform/Window.h"

namespace shadelift {

namespace {
// Each side keeps its own values: the description resource holds others.
constexpr uint32_t reportedVersion = host::packVersion(1, 0, 0, 3, 7);
constexpr int32_t reportedOutFlags = host::outFlagSendUpdateParamsUi | host::outFlagDeepColourAware |
                                     host::outFlagPixelIndependent | host::outFlagUseOutputExtent;
constexpr int32_t reportedOutFlags2 =
    host::outFlag2FloatColourAware | host::outFlag2SupportsSmartRender | host::outFlag2RevealsZeroAlpha;
}  // namespace

host::ErrorCode about(const host::InData& inData, host::OutData& outData) {
    SuiteAccess suites(inData);
    suites.get<host::AnsiSuite1>().formatPrint(outData.returnMessage, "%s v%d.%d\r%s", "Kestrova Shadelift Premiere",
                                               1, 0, "For using lut files.");
    return host::noError;
}

host::ErrorCode globalSetup(const host::InData& inData, host::OutData& outData) {
    // Written first, so that the host has them whatever fails below.
    outData.version = reportedVersion;
    outData.outFlags = reportedOutFlags;
    outData.outFlags2 = reportedOutFlags2;

    ShadeliftVideo& engine = engineInstance();
    SuiteAccess suites(inData);
    host::WindowHandle mainWindow = nullptr;
    suites.get<host::UtilitySuite3>().getMainWindow(&mainWindow);
    if (!mainWindow) mainWindow = platform::foregroundWindow();
    // A failed initialisation leaves an engine that passes frames through; it tells the user itself.
    engine.initialize(moduleHandle(), mainWindow);
    return host::noError;
}

host::ErrorCode globalSetdown() {
    std::lock_guard lock(renderLock());
    ShadeliftVideo& engine = engineInstance();
    engine.disposeImages();
    engine.releaseBackend();
    return host::noError;
}

}  // namespace shadelift
