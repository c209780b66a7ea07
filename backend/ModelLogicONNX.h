#pragma once
// The model runner on ONNX Runtime: a session built from a serialized network
// held in memory, on the DirectML provider when the machine offers it and on
// the CPU otherwise.

#include <vector>

#include "ModelLogic.h"
#include "OrtSupport.h"

namespace synaplex {

// One input of a run: the caller's samples and how many floats they hold.
struct RunInput {
    const float* data;
    int64_t sampleCount;
};

class ModelLogicONNX : public ModelLogic {
public:
    ModelLogicONNX();
    ~ModelLogicONNX() override;

    bool loadModel(const void* modelBytes, int32_t size, const std::string& inputName,
                   const std::string& outputName) override;
    bool loadModelEx(const void* modelBytes, int32_t size, const std::string& inputName,
                     const std::string& outputName, int32_t extraLoadValue, int32_t outputLayout) override;
    int32_t releaseModel() override;

    uint8_t* predictBytes(const float* data, int32_t width, int32_t height, int32_t channels,
                          int32_t* channelCount, bool argmax, float scale) override;
    ImageRecord runModel(const float* data, int32_t width, int32_t height, int32_t channels) override;
    float* runModel2Inputs(const float* first, const float* second, int32_t width, int32_t height,
                           int32_t channels, int32_t* outputCount) override;
    float* runModel3Inputs(const ImageRecord& first, const ImageRecord& second, const ImageRecord& third,
                           int32_t* outputCount) override;

    std::string describeEngine(int32_t* adapterCount) override;
    char* getDeviceName(int32_t adapterIndex) override;

    std::string getRunnerErrorText() override;
    int32_t getErrorCount() override { return errorCount; }
    bool isModelLoaded() override { return loaded; }
    int64_t inputElementCount(int32_t index) override;

    int32_t getModelVersion() override { return -1; }
    int64_t getGpuMemory() override { return -1; }

private:
    // Gives the process's ONNX Runtime environment the CPU arena that CPU sessions share.
    void shareCpuArena();
    bool createSession(const void* data, uint32_t size, const std::string& newInputName,
                       const std::string& newOutputName, bool gpuRequested);
    // Builds the DirectML configuration; false when the machine offers none.
    bool configureGpu();
    void configureCpu();
    void readModelSignature();
    // With `firstOutput`, a first output of fixed shape is written straight into that image.
    bool runSession(const std::vector<RunInput>& inputs, ImageRecord* firstOutput = nullptr);
    int32_t getModelOutput(ImageRecord& record, size_t index);
    void reportError(const std::string& message);

    bool loaded = false;
    int32_t errorCount = 0;
    // The runs write their first output into these in turn, so that one run's
    // result stays whole while the next run writes.
    ImageRecord outputs[2];
    size_t nextOutput = 0;
    ImageRecord& nextOutputImage();
    std::vector<std::vector<int64_t>> inputShapes, outputShapes;
    // The first output is a float tensor whose every dimension the network fixes.
    bool firstOutputFixed = false;
    std::vector<std::string> inputNames, outputNames;
    OrtOwner<OrtEnv> environment;
    OrtOwner<OrtSessionOptions> sessionOptions;
    OrtOwner<OrtSession> session;
    std::vector<OrtOwner<OrtValue>> outputValues;
};

// Writes, for every pixel of `count / channels`, the index of its largest
// channel (the first on ties). Nothing when `bytes` is null or channels is 0.
void argmaxChannels(const float* values, uint8_t* bytes, int64_t count, int32_t channels);

}  // namespace synaplex
