// The C functions of SynaplexONNXDemo. Each forwards to the context; failures
// reach the caller as false, null or the empty record, with the reason kept
// for getErrorText.

#include <cstring>
#include <iostream>
#include <stdexcept>

#include "BuildInfo.h"
#include "OrtSupport.h"
#include "RuntimeLibraries.h"
#include "SynaplexApi.h"
#include "SynaplexClass.h"

using synaplex::SynaplexClass;

namespace {

// The handle is the SynaplexClass pointer that createContext returned.
SynaplexClass* contextOf(SynaplexHandle ctx) { return reinterpret_cast<SynaplexClass*>(ctx); }

// Copies like strncpy: at most `bound` bytes, a shorter text padded with NULs.
void copyPadded(char* destination, const std::string& text, size_t bound) {
    // A text of bound bytes or more is left without a terminator, and shorter text is padded up to
    // bound, so the destination must hold bound bytes.
    std::strncpy(destination, text.c_str(), bound);
}

std::string textOrEmpty(const char* text) { return text ? text : ""; }

constexpr float interfaceVersion = 1.205f;
// These bounds are what gets written, padding included, so a caller's information buffer must hold
// 1000 bytes and a model-information buffer 2048.
constexpr size_t informationSize = 1000;
constexpr size_t modelInformationSize = 2048;
// A size of -12 in getErrorText asks for the build date instead of the error text; 13 bytes take
// the 11-character "Mmm dd yyyy" and two NULs.
constexpr int32_t dateQuery = -12;
constexpr int32_t silentQuery = -256;
constexpr size_t dateBound = 13;

}  // namespace

extern "C" {

// The first argument is ignored. A null model name, or an ONNX Runtime that failed to load,
// returns null; construction errors are printed and also return null.
SynaplexHandle createContext(int32_t, const char* modelName) {
    if (!modelName) return nullptr;
    const OrtApi* api = synaplex::runtimeLibraries().ortApi;
    if (!api) {
        std::cerr << "createContext: " << synaplex::loadFailure() << std::endl;
        return nullptr;
    }
    // The API table is installed before the context is constructed.
    synaplex::installOrtApi(api);
    try {
        return reinterpret_cast<SynaplexHandle>(new SynaplexClass(modelName, synaplex::onnxRunnerVariant));
    } catch (const std::exception& error) {
        std::cerr << "createContext: " << error.what() << std::endl;
        return nullptr;
    }
}

void initializeSynaplex(SynaplexHandle ctx, const char* applicationName, int32_t, char* information) {
    try {
        // The error text goes in first so that it stays if initialize throws; the catch swallows
        // every failure.
        if (information) copyPadded(information, "Error retrieving build info", informationSize);
        contextOf(ctx)->initialize(textOrEmpty(applicationName));
        if (information) copyPadded(information, synaplex::buildInformation(), informationSize);
    } catch (...) {
    }
}

// Returns the fixed interface version for any context; a null handle only skips the log line.
float getSynaplexVersion(SynaplexHandle ctx, const char*, const char*, bool) {
    if (ctx) contextOf(ctx)->log("*** Checking version...");
    return interfaceVersion;
}

// Deleting a null pointer does nothing, so a null handle is accepted.
void deleteContext(SynaplexHandle ctx) { delete contextOf(ctx); }

bool loadModel(SynaplexHandle ctx, const void* modelBytes, int32_t byteCount, const char* inputName,
               const char* outputName) {
    // The defaults are extra load value 1 and output layout 1, which reads a rank-4 output's
    // dimensions 1, 2 and 3 as width, height and channels.
    return loadModelEx(ctx, modelBytes, byteCount, inputName, outputName, 1, 1);
}

bool loadModelEx(SynaplexHandle ctx, const void* modelBytes, int32_t byteCount, const char* inputName,
                 const char* outputName, int32_t extraLoadValue, int32_t outputLayout) {
    SynaplexClass* context = contextOf(ctx);
    // A context without a runner, null bytes or a negative count fails before the runner is
    // reached; the handle itself must be valid.
    if (!context->modelLogic || !modelBytes || byteCount < 0) return false;
    return context->modelLogic->loadModelEx(modelBytes, byteCount, textOrEmpty(inputName), textOrEmpty(outputName),
                                            extraLoadValue, outputLayout);
}

void deallocateModel(SynaplexHandle ctx) {
    if (ctx && contextOf(ctx)->modelLogic) contextOf(ctx)->modelLogic->releaseModel();
}

void deallocateImage(SynaplexHandle ctx) {
    // Frees the buffer that predictByTilesFloat hands out, so a pointer from it is invalid
    // afterwards.
    if (ctx) shadelift::image::release(contextOf(ctx)->outputFloatFull);
}

float* predictByTilesFloat(SynaplexHandle ctx, float* samples, int32_t width, int32_t height, int32_t numChannels,
                           int32_t tileSize, int32_t innerSize, int32_t downscale,
                           SynaplexProgressCallback progressCallback, void* progressContext) {
    SynaplexClass* context = contextOf(ctx);
    // Wraps the caller's samples in a record, then returns the context's full output buffer rather
    // than the returned record; the context keeps owning it until deallocateImage.
    context->predictByTilesImageFloat({width, height, numChannels, samples}, tileSize, innerSize, downscale,
                                      progressCallback, progressContext);
    return context->outputFloatFull.data;
}

ImageRecord predictByTilesImageFloat(SynaplexHandle ctx, ImageRecord image, int32_t tileSize, int32_t innerSize,
                                     int32_t downscale, SynaplexProgressCallback progressCallback,
                                     void* progressContext) {
    return contextOf(ctx)->predictByTilesImageFloat(image, tileSize, innerSize, downscale, progressCallback,
                                                    progressContext);
}

uint8_t* predictByTiles(SynaplexHandle ctx, uint8_t* samples, int32_t width, int32_t height, int32_t numChannels,
                        int32_t tileSize, int32_t innerSize, bool argmax, float inputScale, float outputScale,
                        int32_t downscale, SynaplexProgressCallback progressCallback, void* progressContext) {
    return contextOf(ctx)->predictByTiles(samples, width, height, numChannels, tileSize, innerSize, argmax,
                                          inputScale, outputScale, downscale, progressCallback, progressContext);
}

float* predictFloat(SynaplexHandle ctx, float* samples, int32_t width, int32_t height, int32_t numChannels, bool) {
    return contextOf(ctx)->predictFloat(samples, width, height, numChannels);
}

uint8_t* predict(SynaplexHandle ctx, float* samples, int32_t width, int32_t height, int32_t numChannels,
                 bool argmax) {
    return contextOf(ctx)->predict(samples, width, height, numChannels, argmax);
}

float* predict2InputsFloat(SynaplexHandle ctx, float* first, float* second, int32_t width, int32_t height,
                           int32_t numChannels) {
    return contextOf(ctx)->predict2InputsFloat(first, second, width, height, numChannels);
}

float* predict3InputsFloat(SynaplexHandle ctx, ImageRecord first, ImageRecord second, ImageRecord third) {
    return contextOf(ctx)->predict3InputsFloat(first, second, third);
}

void getErrorText(SynaplexHandle ctx, char* buffer, int32_t size) {
    // Only a non-null buffer with a positive size, or the date query, is written.
    const bool writes = buffer && (size > 0 || size == dateQuery);
    if (!ctx) {
        if (writes) buffer[0] = '\0';
        return;
    }
    if (!writes) return;
    if (size == dateQuery) {
        // The date query writes 13 bytes, so its buffer must hold that many.
        copyPadded(buffer, synaplex::buildDate(), dateBound);
        return;
    }
    const std::string text = contextOf(ctx)->takeErrorText();
    // At most size - 1 bytes are copied and the last byte is always set: size 5 with "failure"
    // gives "fail".
    copyPadded(buffer, text, static_cast<size_t>(size - 1));
    buffer[size - 1] = '\0';
}

// The number arguments are ignored; the buffer must hold 2048 bytes.
void getModelInformation(SynaplexHandle ctx, uint64_t, int32_t, char* buffer) {
    try {
        const auto& runner = contextOf(ctx)->modelLogic;
        // Thrown so that a missing runner lands in the same catch as runner failures and writes
        // the error text.
        if (!runner) throw std::logic_error("the context has no runner");
        // Shifting by 20 bits turns bytes into mebibytes: 3221225472 becomes 3072.
        const uint64_t megabytes = static_cast<uint64_t>(runner->getGpuMemory()) >> 20;
        copyPadded(buffer,
                   "Model version: " + std::to_string(runner->getModelVersion()) + "   GPURAM: " +
                       std::to_string(megabytes) + " Mb",
                   modelInformationSize);
    } catch (...) {
        copyPadded(buffer, "Error retrieving model info", modelInformationSize);
    }
}

void getNNEngineInformation(SynaplexHandle ctx, const char* text, char* buffer) {
    try {
        // The given text becomes the context's application name, and the buffer gets a fixed
        // engine name.
        contextOf(ctx)->applicationName = textOrEmpty(text);
        if (buffer) copyPadded(buffer, "Synaplex ONNX", informationSize);
    } catch (...) {
        if (buffer) copyPadded(buffer, "Error retrieving device info", informationSize);
    }
}

char* getDeviceNameByIndex(SynaplexHandle ctx, int32_t adapterIndex) {
    try {
        synaplex::ModelLogic* runner = contextOf(ctx)->modelLogic.get();
        // The returned array is the runner's new[] allocation, passed on for the caller to free.
        return runner ? runner->getDeviceName(adapterIndex) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
