#pragma once
// Helpers for tests that drive the real backend library through its exports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SynaplexApi.h"

namespace shadelift::test {

std::string testDataPath(const std::string& name);
std::vector<char> readFile(const std::string& path);

// A backend context released the way callers release it.
class BackendContext {
public:
    BackendContext();
    BackendContext(const BackendContext&) = delete;
    BackendContext& operator=(const BackendContext&) = delete;
    ~BackendContext();

    // Loads a test network by file name; the bytes stay alive with the context.
    bool load(const std::string& network, int32_t outputLayout = 1);
    // Loads a network file from anywhere.
    bool loadPath(const std::string& path, int32_t outputLayout = 1);
    // The whole error text, emptying the context's part.
    std::string takeErrorText();

    SynaplexHandle handle() const { return handle_; }

private:
    SynaplexHandle handle_;
    std::vector<char> modelBytes_;
};

// The 3 x 3 convolution of the conv_nhwc test networks, read from their json.
struct ConvolutionNetwork {
    float kernel[3][3][3];  // [channel][ky][kx]
    float bias;

    static ConvolutionNetwork load(const std::string& jsonName);

    // The network's output over a whole width x height x 3 image whose
    // outside repeats the nearest edge pixel.
    std::vector<float> applyWithEdgeReplication(const std::vector<float>& image, int width, int height) const;
    // The same with zeros outside, as the network sees a single tile.
    std::vector<float> applyWithZeroPadding(const std::vector<float>& image, int width, int height) const;
};

// Uniform samples in [0, 1) from a fixed seed.
std::vector<float> randomImage(int width, int height, int channels, unsigned seed);

}  // namespace shadelift::test
