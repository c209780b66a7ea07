// Predictions that run the network once on the caller's whole buffer.

#include "SynaplexClass.h"

namespace synaplex {

float* SynaplexClass::predictFloat(const float* samples, int32_t width, int32_t height, int32_t numChannels) {
    // This is the only entry point here that also requires a loaded model; the others check only
    // that a runner exists.
    if (!modelLogic || !modelLogic->isModelLoaded()) return nullptr;
    modelLogic->prepareRun();
    const ImageRecord result = modelLogic->runModel(samples, width, height, numChannels);
    // A result with zero channels is returned as null instead of its data pointer.
    return result.numChannels != 0 ? result.data : nullptr;
}

uint8_t* SynaplexClass::predict(const float* samples, int32_t width, int32_t height, int32_t numChannels,
                                bool argmax) {
    if (!modelLogic) return nullptr;
    modelLogic->prepareRun();
    int32_t outputChannels = 0;
    // The channel count predictBytes reports is discarded, and the scale is fixed at 1.0.
    return modelLogic->predictBytes(samples, width, height, numChannels, &outputChannels, argmax, 1.0f);
}

float* SynaplexClass::predict2InputsFloat(const float* first, const float* second, int32_t width, int32_t height,
                                          int32_t numChannels) {
    if (!modelLogic) return nullptr;
    modelLogic->prepareRun();
    // Passing nullptr for the output count means the caller gets no element count back.
    return modelLogic->runModel2Inputs(first, second, width, height, numChannels, nullptr);
}

float* SynaplexClass::predict3InputsFloat(const ImageRecord& first, const ImageRecord& second,
                                          const ImageRecord& third) {
    if (!modelLogic) return nullptr;
    modelLogic->prepareRun();
    // As with two inputs, no output count comes back; the three images carry their own dimensions.
    return modelLogic->runModel3Inputs(first, second, third, nullptr);
}

}  // namespace synaplex
