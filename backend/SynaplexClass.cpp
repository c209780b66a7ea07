#include "SynaplexClass.h"

#include <iostream>

#include "BackendLog.h"
#include "BackendSettings.h"
#include "ModelLogicONNX.h"

namespace synaplex {

SynaplexClass::SynaplexClass(const std::string& name, int32_t runnerVariant) {
    if (runnerVariant == onnxRunnerVariant) modelLogic = std::make_unique<ModelLogicONNX>();
    if (!modelLogic) errorText += "SynaplexClass: modelLogic is null!";
    modelName = name;
}

SynaplexClass::~SynaplexClass() {
    // The results die with the context; callers never hold them past deleteContext.
    image::release(outputFloatFull);
    image::release(outputCharFull);
}

void SynaplexClass::initialize(const std::string& name) {
    tilesSplitCount = readIntSetting("Synaplex", "tilessplit", 0, true);
    loggingEnabled = readIntSetting("Synaplex", "logging", 0, true) != 0;
    applicationName = name;
    if (!modelLogic) std::cout << "Synaplex::initializeSynaplex - modelLogicNotInitialized!\n";
}

std::string SynaplexClass::takeErrorText() {
    std::string text = modelLogic ? modelLogic->getRunnerErrorText() : std::string();
    if (!errorText.empty()) text += "\n" + errorText;
    errorText.clear();
    return text;
}

void SynaplexClass::log(const std::string& message) const {
    if (loggingEnabled) writeLog(logFileName, message);
}

std::string SynaplexClass::checkTileMatchesNetwork(int32_t tileSize, int32_t channels) const {
    // The input tensor wraps the tile with the network's own shape, so the
    // two must agree exactly or the run reads outside the tile.
    const int64_t networkSamples = modelLogic->inputElementCount(0);
    const int64_t tileSamples = int64_t{tileSize} * tileSize * channels;
    if (networkSamples < 0 || networkSamples == tileSamples) return {};
    return "Synaplex error: a " + std::to_string(tileSize) + " x " + std::to_string(tileSize) + " x " +
           std::to_string(channels) + " tile does not match the network input of " +
           std::to_string(networkSamples) + " samples\n";
}

}  // namespace synaplex
