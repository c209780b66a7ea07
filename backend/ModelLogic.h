#pragma once
// The model runner as the context sees it: it owns one network, runs it on
// caller buffers and keeps a copy of the latest output.

#include <cstdint>
#include <string>

#include "ImageRecord.h"

namespace synaplex {

class ModelLogic {
public:
    virtual ~ModelLogic() = default;

    virtual bool loadModel(const void* modelBytes, int32_t size, const std::string& inputName,
                           const std::string& outputName) = 0;
    virtual bool loadModelEx(const void* modelBytes, int32_t size, const std::string& inputName,
                             const std::string& outputName, int32_t extraLoadValue, int32_t outputLayout) = 0;
    virtual int32_t releaseModel() = 0;

    // The first output as bytes (argmax index per pixel, or scaled samples);
    // the caller owns the buffer (delete[]). The output's channel count is
    // stored through `channelCount`.
    virtual uint8_t* predictBytes(const float* data, int32_t width, int32_t height, int32_t channels,
                                  int32_t* channelCount, bool argmax, float scale) = 0;
    // Runs the network on one input; the result's samples stay the runner's
    // and unchanged until the run after the next. The empty record when the
    // run did not happen.
    virtual ImageRecord runModel(const float* data, int32_t width, int32_t height, int32_t channels) = 0;
    virtual float* runModel2Inputs(const float* first, const float* second, int32_t width, int32_t height,
                                   int32_t channels, int32_t* outputCount) = 0;
    virtual float* runModel3Inputs(const ImageRecord& first, const ImageRecord& second, const ImageRecord& third,
                                   int32_t* outputCount) = 0;

    virtual std::string describeEngine(int32_t* adapterCount) = 0;
    // The adapter's description as a new UTF-8 array owned by the caller; null if there is none.
    virtual char* getDeviceName(int32_t adapterIndex) = 0;

    virtual std::string getRunnerErrorText() = 0;
    virtual int32_t getErrorCount() = 0;
    virtual bool isModelLoaded() = 0;
    // Floats the network's input `index` reads; -1 without a model or such an input.
    virtual int64_t inputElementCount(int32_t index) = 0;

    virtual int32_t getModelVersion() { return 0; }
    virtual int64_t getGpuMemory() { return 0; }
    // Called before every run.
    virtual void prepareRun() {}

protected:
    const void* modelData = nullptr;  // not owned
    int32_t modelSize = 0;
    std::string inputName;
    std::string outputName;
    int32_t extraLoadValue = 1;
    int32_t outputLayout = 1;
};

}  // namespace synaplex
