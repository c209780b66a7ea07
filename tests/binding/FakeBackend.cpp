// A stand-in for the backend library that records how it is called. Compile
// definitions make the variations: FAKE_VERSION (the reported version),
// FAKE_WITHOUT_LOAD_MODEL_EX, FAKE_WITHOUT_DEVICE_NAME (those exports are
// left out) and FAKE_CONTEXT_FAILS (no context, with an error text).

#include <cmath>
#include <cstring>

#include "FakeBackend.h"
#include "SynaplexApi.h"

#ifndef FAKE_VERSION
// Builds that set no version report this one.
#define FAKE_VERSION 1.205f
#endif

namespace {

// One line per recorded call: the function name, then each argument as text, separated by spaces,
// kept for the life of the library.
std::vector<std::string> calls;
std::vector<float> receivedSamples;
FakePrediction prediction = FakePrediction::echo;
float predictionValue = 0.0f;
std::vector<float> uniformMap;
// Only its address is used: it is the one handle createContext hands out, and text() and
// predictByTilesFloat tell it apart from other handles by comparing against it.
char contextObject;
const SynaplexHandle fakeContext = reinterpret_cast<SynaplexHandle>(&contextObject);

std::string text(SynaplexHandle ctx) { return ctx == fakeContext ? "ctx" : ctx ? "foreign" : "null"; }
std::string text(const char* value) { return value; }
std::string text(int32_t value) { return std::to_string(value); }

template <typename... Arguments>
void record(const char* function, const Arguments&... arguments) {
    // The fold appends a space and the argument's text for each argument, so
    // record("getErrorText", fakeContext, 64) stores "getErrorText ctx 64".
    std::string line = function;
    ((line += ' ', line += text(arguments)), ...);
    calls.push_back(line);
}

}  // namespace

extern "C" {

// Points at the static log, so calls made after this show through the same pointer without asking
// again.
SYNAPLEX_EXPORT const std::vector<std::string>* fakeCalls() { return &calls; }

// The choice stays in force for every later predictByTilesFloat call until set again.
SYNAPLEX_EXPORT void fakeSetPrediction(FakePrediction outcome, float value) {
    prediction = outcome;
    predictionValue = value;
}

SYNAPLEX_EXPORT const std::vector<float>* fakeReceivedSamples() { return &receivedSamples; }

SynaplexHandle createContext(int32_t flags, const char* modelName) {
    record("createContext", flags, modelName);
#ifdef FAKE_CONTEXT_FAILS
    return nullptr;
#else
    return fakeContext;
#endif
}

void deleteContext(SynaplexHandle ctx) { record("deleteContext", ctx); }

void initializeSynaplex(SynaplexHandle ctx, const char* applicationName, int32_t flags, char* information) {
    record("initializeSynaplex", ctx, applicationName, flags);
    // The caller's buffer must take at least 11 bytes, the text and its terminator.
    std::strcpy(information, "Fake build");
}

float getSynaplexVersion(SynaplexHandle ctx, const char*, const char*, bool) {
    record("getSynaplexVersion", ctx);
    return FAKE_VERSION;
}

// Not recorded and always fails, so only loadModelEx can load a model in this fake.
bool loadModel(SynaplexHandle, const void*, int32_t, const char*, const char*) { return false; }

#ifndef FAKE_WITHOUT_LOAD_MODEL_EX
bool loadModelEx(SynaplexHandle ctx, const void*, int32_t byteCount, const char* inputName, const char* outputName,
                 int32_t extraLoadValue, int32_t outputLayout) {
    // The model bytes are ignored; only their count is logged.
    record("loadModelEx", ctx, byteCount, inputName, outputName, extraLoadValue, outputLayout);
    return true;
}
#endif

void deallocateModel(SynaplexHandle ctx) { record("deallocateModel", ctx); }

void deallocateImage(SynaplexHandle ctx) { record("deallocateImage", ctx); }

// Reports 100 % once and answers as fakeSetPrediction asked.
float* predictByTilesFloat(SynaplexHandle ctx, float* samples, int32_t width, int32_t height, int32_t numChannels,
                           int32_t tileSize, int32_t innerSize, int32_t downscale,
                           SynaplexProgressCallback progressCallback, void* progressContext) {
    // Recorded before the handle check, so a call with a null or foreign handle still shows in the
    // log.
    record("predictByTilesFloat", ctx, width, height, numChannels, tileSize, innerSize, downscale);
    // Like the real backend, nothing predicts without a context.
    if (ctx != fakeContext) return nullptr;
    // Width and height are multiplied as size_t so large images do not overflow int32_t.
    const size_t pixels = size_t(width) * size_t(height);
    // Copies width × height × numChannels floats, e.g. 36 for a 4 × 3 image with 3 channels.
    receivedSamples.assign(samples, samples + pixels * size_t(numChannels));
    if (progressCallback) progressCallback(progressContext, 100.0f, 1);
    switch (prediction) {
        // Hands back the caller's own buffer.
        case FakePrediction::echo: return samples;
        // One value per pixel, not per channel; the buffer is reused, so the pointer holds only
        // until the next uniform answer.
        case FakePrediction::uniform: uniformMap.assign(pixels, predictionValue); return uniformMap.data();
        case FakePrediction::fail: return nullptr;
    }
    // Reached only for a value outside the three named outcomes.
    return nullptr;
}

ImageRecord predictByTilesImageFloat(SynaplexHandle, ImageRecord, int32_t, int32_t, int32_t, SynaplexProgressCallback,
                                     void*) {
    // Like the stubs that follow, answers with an empty or null result and logs nothing.
    return {};
}

uint8_t* predictByTiles(SynaplexHandle, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, bool, float, float,
                        int32_t, SynaplexProgressCallback, void*) {
    return nullptr;
}

float* predictFloat(SynaplexHandle, float*, int32_t, int32_t, int32_t, bool) { return nullptr; }

float* predict2InputsFloat(SynaplexHandle, float*, float*, int32_t, int32_t, int32_t) { return nullptr; }

float* predict3InputsFloat(SynaplexHandle, ImageRecord, ImageRecord, ImageRecord) { return nullptr; }

// Writes "Fake failure" cut to size - 1 bytes and terminated.
void getErrorText(SynaplexHandle ctx, char* buffer, int32_t size) {
    record("getErrorText", ctx, size);
    if (size <= 0) return;
    // With size 5 the buffer gets "Fake" and the terminator; a size of 13 or more holds the whole
    // text, and strncpy zero-fills any bytes beyond it.
    std::strncpy(buffer, "Fake failure", size - 1);
    buffer[size - 1] = '\0';
}

void getModelInformation(SynaplexHandle, uint64_t, int32_t, char*) {}

void getNNEngineInformation(SynaplexHandle, const char*, char*) {}

#ifndef FAKE_WITHOUT_DEVICE_NAME
char* getDeviceNameByIndex(SynaplexHandle, int32_t) { return nullptr; }
#endif

}  // extern "C"
