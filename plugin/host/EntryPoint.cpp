// The plug-in's one export: the host's commands, dispatched to their
// handlers, with exceptions turned into host error codes and messages.

#include <cstdio>
#include <new>

#include "EventResponder.h"
#include "GlobalCommands.h"
#include "HostError.h"
#include "Parameters.h"
#include "RenderPath.h"
#include "SmartRender.h"
#include "platform/EffectHost.h"
#include "platform/Export.h"

namespace shadelift {

namespace {

// For the render command, the input world is the layer value of parameter 0.
host::World& inputLayer(host::ParamDef* params[]) {
    // Both the array and its first entry are checked, so a missing layer becomes HostError 516
    // instead of a null dereference.
    required(params, "parameter array");
    return required(params[0], "input layer").u.layer.world;
}

// Each handler receives references. required turns any null record a command needs into HostError
// 516, which the entry point reports. Records a command does not use are not checked. A command
// not listed falls out of the switch and gets noError.
host::ErrorCode dispatch(int32_t command, host::InData* inData, host::OutData* outData, host::ParamDef* params[],
                         host::World* output, void* extra) {
    using host::Command;
    switch (static_cast<Command>(command)) {
        case Command::about: return about(required(inData, "in data"), required(outData, "out data"));
        case Command::globalSetup: return globalSetup(required(inData, "in data"), required(outData, "out data"));
        case Command::globalSetdown: return globalSetdown();
        case Command::paramsSetup:
            return setupParameters(required(inData, "in data"), required(outData, "out data"));
        case Command::render:
            // The input world comes from parameter 0, while params is also passed whole, so that
            // the engine can take its settings from it.
            return render(required(inData, "in data"), inputLayer(params), params, required(output, "output world"));
        case Command::userChangedParam:
        case Command::updateParamsUi: return acknowledgeParameterChange();
        case Command::event:
            return respondToEvent(required(inData, "in data"), required(outData, "out data"),
                                  required(static_cast<host::EventExtra*>(extra), "event record"));
        case Command::smartPreRender:
            return smartPreRender(required(inData, "in data"),
                                  required(static_cast<host::PreRenderExtra*>(extra), "pre-render record"));
        case Command::smartRender:
            return smartRender(required(inData, "in data"), params,
                               required(static_cast<host::SmartRenderExtra*>(extra), "smart-render record"));
    }
    return host::noError;
}

// The message is the format (it holds no conversion); made without allocating, as memory may be short.
void reportError(const host::InData* inData, host::OutData* outData, const char* message) {
    // Each pointer is checked because the error may come from the very record the host left null;
    // without any of them, nothing is written.
    if (inData && inData->utils && outData) inData->utils->formatPrint(outData->returnMessage, message);
}

void reportErrorCode(const host::InData* inData, host::OutData* outData, host::ErrorCode code) {
    char message[64];
    // The 64-byte buffer holds the prefix and any int, so HostError 516 yields "Shadelift PREMIERE
    // Error! 516".
    std::snprintf(message, sizeof message, "Shadelift PREMIERE Error! %d", static_cast<int>(code));
    reportError(inData, outData, message);
}

}  // namespace

}  // namespace shadelift

PLATFORM_EXPORT host::ErrorCode EntryPointFunc(int32_t command, host::InData* inData, host::OutData* outData,
                                               host::ParamDef* params[], host::World* output, void* extra) {
    using namespace shadelift;
    host::ErrorCode result = host::noError;
    try {
        result = dispatch(command, inData, outData, params, output, extra);
    } catch (const std::bad_alloc&) {
        result = host::outOfMemory;
        reportErrorCode(inData, outData, result);
    } catch (const HostError& error) {
        result = error.code();
        reportErrorCode(inData, outData, result);
    } catch (...) {
        result = host::noError;
        reportError(inData, outData, "Shadelift PREMIERE Error!");
    }
    // Set after every command, failed or not, whenever the host passed an out-data record.
    if (outData) outData->outFlags |= host::outFlagRefreshUi;
    return result;
}
