/*
 * Test helpers for the backend library: reading test data, a context that owns the bytes of its
 * loaded model, and a reference convolution for the conv_nhwc networks. The context releases
 * image, then model, then itself. ConvolutionNetwork applies its kernel with edge-replicated or
 * zero-padded borders, so tests can compare the backend's output with either.
 */
#include "BackendFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

namespace shadelift::test {

std::string testDataPath(const std::string& name) { return std::string(SHADELIFT_TESTDATA_DIR) + "/" + name; }

std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

BackendContext::BackendContext() : handle_(createContext(0, "segmentationShadelift")) {
    if (!handle_) throw std::runtime_error("createContext failed");
}

BackendContext::~BackendContext() {
    deallocateImage(handle_);
    deallocateModel(handle_);
    deleteContext(handle_);
}

bool BackendContext::load(const std::string& network, int32_t outputLayout) {
    return loadPath(testDataPath(network), outputLayout);
}

bool BackendContext::loadPath(const std::string& path, int32_t outputLayout) {
    // Kept in the member so the buffer lives as long as the context.
    modelBytes_ = readFile(path);
    return loadModelEx(handle_, modelBytes_.data(), static_cast<int32_t>(modelBytes_.size()), "", "", 1,
                       outputLayout);
}

std::string BackendContext::takeErrorText() {
    // Filled with non-zero bytes, so the returned text ends only at a terminator that getErrorText
    // writes.
    std::vector<char> buffer(4096, 'x');
    getErrorText(handle_, buffer.data(), static_cast<int32_t>(buffer.size()));
    return buffer.data();
}

ConvolutionNetwork ConvolutionNetwork::load(const std::string& jsonName) {
    const std::vector<char> bytes = readFile(testDataPath(jsonName));
    const std::string json(bytes.begin(), bytes.end());
    // The json holds the 27 kernel weights in [c][ky][kx] order, then the bias and the padding.
    const std::regex number(R"(-?\d+(\.\d+)?([eE][-+]?\d+)?)");
    std::vector<float> values;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), number); it != std::sregex_iterator(); ++it)
        values.push_back(std::stof(it->str()));
    // 27 weights plus the bias and the padding make 29; any other count rejects the file.
    if (values.size() != 29) throw std::runtime_error("unexpected network description " + jsonName);
    ConvolutionNetwork network{};
    // The weights fill the [c][ky][kx] array as one flat 27-float block, in the json's order.
    std::copy_n(values.begin(), 27, &network.kernel[0][0][0]);
    // values[28], the padding, is read but not kept.
    network.bias = values[27];
    return network;
}

namespace {

template <typename Sample>
std::vector<float> convolve(const ConvolutionNetwork& network, int width, int height, Sample sample) {
    std::vector<float> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Sums in double from the bias; the 3 x 3 window is centred on (x, y), so at x = 0 the
            // taps reach x = -1 and the sample function decides what lies outside.
            double sum = network.bias;
            for (int c = 0; c < 3; ++c)
                for (int ky = 0; ky < 3; ++ky)
                    for (int kx = 0; kx < 3; ++kx)
                        sum += double(network.kernel[c][ky][kx]) * sample(x + kx - 1, y + ky - 1, c);
            out[static_cast<size_t>(y) * width + x] = static_cast<float>(sum);
        }
    return out;
}

}  // namespace

std::vector<float> ConvolutionNetwork::applyWithEdgeReplication(const std::vector<float>& image, int width,
                                                                int height) const {
    return convolve(*this, width, height, [&](int x, int y, int c) {
        // Clamping repeats the edge: at width 4, x = -1 reads x = 0 and x = 4 reads x = 3.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // Pixels are interleaved: channel c of (x, y) sits at (y * width + x) * 3 + c.
        return image[(static_cast<size_t>(y) * width + x) * 3 + c];
    });
}

std::vector<float> ConvolutionNetwork::applyWithZeroPadding(const std::vector<float>& image, int width,
                                                            int height) const {
    return convolve(*this, width, height, [&](int x, int y, int c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
        return image[(static_cast<size_t>(y) * width + x) * 3 + c];
    });
}

std::vector<float> randomImage(int width, int height, int channels, unsigned seed) {
    // The same seed yields the same image on each run.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> image(static_cast<size_t>(width) * height * channels);
    for (float& sample : image) sample = uniform(generator);
    return image;
}

}  // namespace shadelift::test
