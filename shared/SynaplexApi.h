/*
 * Declares the entry points of the inference backend that the plug-in looks up by name at run
 * time. A context comes from createContext and is passed as the first argument of every other call
 * until deleteContext. Images cross either as raw sample pointers with separate sizes or as
 * ImageRecord values, so that record's layout belongs to the contract as much as these signatures
 * do. All sizes and counts are fixed-width int32_t, so their width does not depend on the
 * platform.
 */
#pragma once
// The C interface of the inference backend library SynaplexONNXDemo.
// The plug-in never links against it: it binds these names at run time, so the
// names, argument widths and calling convention are the binary contract.

#include <cstdint>

#include "ImageRecord.h"

#if defined(_WIN32)
// On Windows the names are exported from the library's export table, which is where a run-time
// lookup by name finds them.
#define SYNAPLEX_EXPORT __declspec(dllexport)
#else
// Default visibility keeps the names exported even when the rest of the library is built with
// hidden symbols.
#define SYNAPLEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Opaque handle of a backend context.
typedef struct SynaplexContext* SynaplexHandle;

// Called before every tile and once at the end; returning true cancels.
typedef bool (*SynaplexProgressCallback)(void* progressContext, float percent, int32_t count);

// Inside extern "C" the names are not mangled, so each symbol is exactly the spelling the plug-in
// looks up. SynaplexContext is never defined here, so callers can only hold and pass the pointer.
SYNAPLEX_EXPORT SynaplexHandle createContext(int32_t flags, const char* modelName);
SYNAPLEX_EXPORT void initializeSynaplex(SynaplexHandle ctx, const char* applicationName, int32_t flags,
                                        char* information);
SYNAPLEX_EXPORT float getSynaplexVersion(SynaplexHandle ctx, const char* unused1, const char* unused2,
                                         bool unused3);
SYNAPLEX_EXPORT void deleteContext(SynaplexHandle ctx);

// byteCount is int32_t, so a model handed over in one call holds at most INT32_MAX bytes.
SYNAPLEX_EXPORT bool loadModel(SynaplexHandle ctx, const void* modelBytes, int32_t byteCount,
                               const char* inputName, const char* outputName);
// The same load as loadModel with two more int32_t values. Both are passed through unchanged to
// the backend.
SYNAPLEX_EXPORT bool loadModelEx(SynaplexHandle ctx, const void* modelBytes, int32_t byteCount,
                                 const char* inputName, const char* outputName, int32_t extraLoadValue,
                                 int32_t outputLayout);
SYNAPLEX_EXPORT void deallocateModel(SynaplexHandle ctx);
SYNAPLEX_EXPORT void deallocateImage(SynaplexHandle ctx);

SYNAPLEX_EXPORT float* predictByTilesFloat(SynaplexHandle ctx, float* samples, int32_t width, int32_t height,
                                           int32_t numChannels, int32_t tileSize, int32_t innerSize,
                                           int32_t downscale, SynaplexProgressCallback progressCallback,
                                           void* progressContext);
// The record travels by value in both directions, so its 24-byte size and the sample pointer at
// offset 16 must match on both sides of the call.
SYNAPLEX_EXPORT ImageRecord predictByTilesImageFloat(SynaplexHandle ctx, ImageRecord image, int32_t tileSize,
                                                     int32_t innerSize, int32_t downscale,
                                                     SynaplexProgressCallback progressCallback,
                                                     void* progressContext);
SYNAPLEX_EXPORT uint8_t* predictByTiles(SynaplexHandle ctx, uint8_t* samples, int32_t width, int32_t height,
                                        int32_t numChannels, int32_t tileSize, int32_t innerSize, bool argmax,
                                        float inputScale, float outputScale, int32_t downscale,
                                        SynaplexProgressCallback progressCallback, void* progressContext);
SYNAPLEX_EXPORT float* predictFloat(SynaplexHandle ctx, float* samples, int32_t width, int32_t height,
                                    int32_t numChannels, bool unused);
SYNAPLEX_EXPORT uint8_t* predict(SynaplexHandle ctx, float* samples, int32_t width, int32_t height,
                                 int32_t numChannels, bool argmax);
SYNAPLEX_EXPORT float* predict2InputsFloat(SynaplexHandle ctx, float* first, float* second, int32_t width,
                                           int32_t height, int32_t numChannels);
// Three records by value; each carries its own width, height and channel count.
SYNAPLEX_EXPORT float* predict3InputsFloat(SynaplexHandle ctx, ImageRecord first, ImageRecord second,
                                           ImageRecord third);

// The caller supplies the buffer and states its size; size is an int32_t like every other count
// here.
SYNAPLEX_EXPORT void getErrorText(SynaplexHandle ctx, char* buffer, int32_t size);
SYNAPLEX_EXPORT void getModelInformation(SynaplexHandle ctx, uint64_t unused1, int32_t unused2, char* buffer);
SYNAPLEX_EXPORT void getNNEngineInformation(SynaplexHandle ctx, const char* text, char* buffer);
SYNAPLEX_EXPORT char* getDeviceNameByIndex(SynaplexHandle ctx, int32_t adapterIndex);

}  // extern "C"
