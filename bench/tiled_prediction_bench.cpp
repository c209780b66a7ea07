// The float tiled prediction of a 1920 x 1080 RGB frame with the
// production-shaped network (1152-pixel tiles, 896 kept), at the plug-in's
// usual downscales 1 and 2. Every iteration times three parts of one frame
// back to back, so that the machine's load weighs on all three alike:
//   Time         the whole frame through the export predictByTilesFloat;
//   network_ms   the same number of network runs alone, through predictFloat
//                on one 1152 x 1152 tile;
//   around_ms    the image work around the network alone: downscale, crops,
//                pastes and the final resize, with the backend's own
//                operations, the sizes and the tile grid of the frame, once
//                ONNX Runtime's threads have gone idle.
// around_pct is around_ms as a percentage of network_ms; it should stay below
// 5. beyond_network_pct is what the whole frame spends beyond its network
// runs, as a percentage of them; above around_pct when the image work between
// the runs has to share the cores with ONNX Runtime's spinning threads.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BackendFixture.h"
#include "BackendImages.h"
#include "SynaplexApi.h"
#include "utils_image_cropping.h"
#include "utils_image_resize.h"

namespace {

using shadelift::test::BackendContext;
using shadelift::test::randomImage;
using synaplex::OwnedImage;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChannels = 3;
constexpr int kTileSize = 1152;
constexpr int kInnerSize = 896;
constexpr int kBorder = (kTileSize - kInnerSize) / 2;
constexpr int kOutputChannels = 1;
// ONNX Runtime's worker threads spin for a while after a run and would take
// the cores from the image work measured alone.
constexpr std::chrono::milliseconds kRuntimeIdle{100};

// Discards what is written to it.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The runner prints lines for every run; they would bury the report, which
// is written between benchmarks, outside these scopes.
class QuietStdout {
public:
    QuietStdout() : saved_(std::cout.rdbuf(&null_)) {}
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
    ~QuietStdout() { std::cout.rdbuf(saved_); }

private:
    NullBuffer null_;
    std::streambuf* saved_;
};

int tileCount(int length, int m) {
    return static_cast<int>(std::ceil(static_cast<float>(length) / static_cast<float>(kInnerSize * m)));
}

const std::vector<float>& frame() {
    static const std::vector<float> image = randomImage(kWidth, kHeight, kChannels, 7);
    return image;
}

void predictFrame(BackendContext& context, std::vector<float>& image, int m) {
    if (!predictByTilesFloat(context.handle(), image.data(), kWidth, kHeight, kChannels, kTileSize, kInnerSize, m,
                             nullptr, nullptr))
        throw std::runtime_error("predictByTilesFloat failed: " + context.takeErrorText());
}

// One context with the network loaded, shared by the benchmarks; main
// releases it while the scratch settings folder still exists.
std::optional<BackendContext> sharedContext;

BackendContext& productionContext() {
    if (!sharedContext) {
        sharedContext.emplace();
        if (!sharedContext->load("conv_nhwc_1152.onnx")) throw std::runtime_error("cannot load conv_nhwc_1152.onnx");
        // ONNX Runtime's first runs set up its buffers and threads, several
        // times slower than the runs of a frame that follows another.
        std::vector<float> image = frame();
        for (int warmUp = 0; warmUp < 2; ++warmUp) predictFrame(*sharedContext, image, 1);
    }
    return *sharedContext;
}

void runNetwork(BackendContext& context, std::vector<float>& tile, int runs) {
    for (int run = 0; run < runs; ++run)
        if (!predictFloat(context.handle(), tile.data(), kTileSize, kTileSize, kChannels, false))
            throw std::runtime_error("predictFloat failed: " + context.takeErrorText());
}

// The image operations of one float tiled prediction in the order the backend
// runs them, with `networkOutput` standing in for every tile's network output.
// The buffers are kept between frames as the context keeps them.
struct AroundBuffers {
    OwnedImage working;
    OwnedImage tile;
    OwnedImage stitched;
    OwnedImage output;
};

void runAroundNetwork(const ImageRecord& original, int m, const ImageRecord& networkOutput, AroundBuffers& buffers) {
    if (m >= 2) {
        if (!buffers.working.reshape(original.width / m, original.height / m, original.numChannels))
            throw std::runtime_error("cannot allocate the working image");
        synaplex::downscaleBoxClamped(original.data, original.width, original.height, original.numChannels,
                                      buffers.working.record().data, buffers.working.record().width,
                                      buffers.working.record().height, m);
    }
    const ImageRecord& working = m >= 2 ? buffers.working.record() : original;

    if (!buffers.tile.reshape(kTileSize, kTileSize, original.numChannels) ||
        !buffers.stitched.reshape(working.width, working.height, networkOutput.numChannels))
        throw std::runtime_error("cannot allocate the tile or the stitched image");
    for (int j = 0; j < tileCount(original.height, m); ++j) {
        for (int i = 0; i < tileCount(original.width, m); ++i) {
            synaplex::cropWithPadding(working, buffers.tile.record(), i * kInnerSize - kBorder,
                                      j * kInnerSize - kBorder);
            synaplex::pastePatch(buffers.stitched.record(), networkOutput, i * kInnerSize, j * kInnerSize, kBorder,
                                 kBorder, kInnerSize, kInnerSize);
        }
    }

    const ImageRecord& result = buffers.stitched.record();
    ImageRecord& output = buffers.output.record();
    if (!buffers.output.reshape(original.width, original.height, result.numChannels))
        throw std::runtime_error("cannot allocate the output");
    const float scale = 1.0f / static_cast<float>(m);
    synaplex::resizeBilinear(result.data, output.data, result.width, result.height, output.width, output.height,
                             result.numChannels, scale, scale);
}

template <typename Part>
double secondsOf(Part&& part) {
    const auto start = std::chrono::steady_clock::now();
    part();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TiledPredictionFloat(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const int tiles = tileCount(kWidth, m) * tileCount(kHeight, m);
    QuietStdout quiet;
    try {
        BackendContext& context = productionContext();
        std::vector<float> image = frame();
        const ImageRecord original{kWidth, kHeight, kChannels, image.data()};
        std::vector<float> tile = randomImage(kTileSize, kTileSize, kChannels, 11);
        OwnedImage networkOutput;
        if (!networkOutput.reshape(kTileSize, kTileSize, kOutputChannels))
            throw std::runtime_error("cannot allocate the network output");
        const std::vector<float> outputSamples = randomImage(kTileSize, kTileSize, kOutputChannels, 13);
        std::copy(outputSamples.begin(), outputSamples.end(), networkOutput.record().data);
        AroundBuffers buffers;

        double whole = 0.0, network = 0.0, around = 0.0;
        for (auto _ : state) {
            const double frameSeconds = secondsOf([&] { predictFrame(context, image, m); });
            state.SetIterationTime(frameSeconds);
            whole += frameSeconds;
            network += secondsOf([&] { runNetwork(context, tile, tiles); });
            std::this_thread::sleep_for(kRuntimeIdle);
            around += secondsOf([&] { runAroundNetwork(original, m, networkOutput.record(), buffers); });
        }
        const double frames = static_cast<double>(state.iterations());
        state.counters["tiles"] = tiles;
        state.counters["network_ms"] = 1e3 * network / frames;
        state.counters["around_ms"] = 1e3 * around / frames;
        state.counters["around_pct"] = 100.0 * around / network;
        state.counters["beyond_network_pct"] = 100.0 * (whole - network) / network;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(TiledPredictionFloat)
    ->ArgName("downscale")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A scratch folder for the backend's per-user settings and log, removed at
// the end, so that a benchmark never touches the user's own.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tiled_prediction_bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        setenv("TEMP", folder_.c_str(), 1);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
    // Before the library reads any setting.
    const ScratchHome home;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    {
        const QuietStdout quiet;
        sharedContext.reset();
    }
    benchmark::Shutdown();
    return 0;
}
