#pragma once
// How the stand-in host behaves: which services it lacks or fails, and the
// frame time it renders at.

#include <set>
#include <string>

#include "platform/EffectHost.h"

namespace standin {

// The basic suite's answer for a suite it does not provide.
constexpr host::ErrorCode suiteNotProvided = 1100;

struct HostOptions {
    int32_t appId = host::premiereAppId;
    std::set<std::string> withheldSuites{};  // by name: the basic suite does not provide them
    int refusedDefinition = 0;             // the n-th parameter definition (from 1) is refused; 0 none
    host::ErrorCode refusalError = host::badCallbackParameter;
    host::ErrorCode checkoutError = host::noError;  // every layer and output checkout fails with it
    std::string failingDrawingCall{};                 // the drawing function that fails, by name
    host::ErrorCode drawingError = 7;
    int iterateThreads = 4;
    int32_t currentTime = 0;
    int32_t timeStep = 1;
    uint32_t timeScale = 25;
    bool setdownBeforeUnload = true;  // false: unloads a plug-in still set up, as a host that quits may
};

}  // namespace standin
