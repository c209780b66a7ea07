// The engine's per-frame process on a 1920 x 1080 frame of synthetic skin with
// the effect's default controls (Sensitivity 75, Warmth 0, Half-length,
// Rec. 709, Show Mask off), through the real backend and the embedded network:
//   ProcessUnchanged  an unchanged frame: the tone blend alone; per_copy is
//                     its time over a memcpy of as many bytes;
//   ProcessChanged    a changed frame: network input, tiled prediction, blend;
//                     network_ms is the frame's 6 network runs alone (the
//                     backend's predictFloat on one 1152 x 1152 tile) and
//                     per_network the frame's time over theirs;
//   ToneBlend         applyToneCorrection on the engine's own frame images,
//                     each call followed by a memcpy that reads and writes as
//                     many bytes, so that the machine's load weighs on both
//                     alike.
//   FacesOneFace      a changed frame with one face (the astronaut, 176 px
//                     wide, in a 1920 x 1080 frame) retouched within the
//                     face, the detector included; per_all_skin is its time
//                     over the same frame's all-skin process (today's);
//   FacesNoFace       a changed frame without a face (the coffee cup);
//                     per_detector is its time over the detector's alone.
// GB/s counts the samples read and written: per pixel the correction value
// and R, G, B read, R, G, B written, 28 bytes. blend_per_copy is blend_GBps
// over copy_GBps; near 1 means the blend runs at the memory's pace.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FaceAnchors.h"
#include "FaceDetector.h"
#include "Photographs.h"
#include "ShadeliftPremiere.h"
#include "SynaplexApi.h"
#include "SynaplexLoader.h"
#include "platform/Library.h"
#include "platform/Text.h"
#include "Spots.h"
#include "SyntheticSkin.h"
#include "math_utils_blend.h"

namespace {

using namespace shadelift;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr uint64_t kPixels = uint64_t(kWidth) * kHeight;
constexpr uint64_t kBlendBytes = kPixels * (1 + 3 + 3) * sizeof(float);
// The network's tile and the tiles of a 1920 x 1080 frame at Half-length (factor 1).
constexpr int kTileSize = 1152;
constexpr int kFrameTiles = 6;

std::mutex messagesLock;
std::string messages;

}  // namespace

// Message boxes of this process land here instead of on a screen; a failed
// set-up reports them.
extern "C" __attribute__((visibility("default"))) void shadeliftMessageSink(const char* text, const char*) {
    std::lock_guard lock(messagesLock);
    messages += std::string(text) + "\n";
}

namespace {

// The engine with the frame images that the blend works on in reach.
class BenchEngine : public ShadeliftVideo {
public:
    using PluginVideoEngine::correctionMap;
    using PluginVideoEngine::inputBuffer;
    using PluginVideoEngine::model;
    using PluginVideoEngine::outputBuffer;
    using PluginVideoEngine::settings;
};

// Host parameter records with the effect's defaults; popups count from 1.
struct DefaultControls {
    DefaultControls() {
        defs[3].u.slider.value = 75;
        defs[5].u.popup.value = 2;
        defs[6].u.popup.value = 1;
        for (int i = 0; i < 7; ++i) pointers[i] = &defs[i];
    }
    host::ParamDef defs[7] = {};
    host::ParamDef* pointers[7];
};

// Light skin with pores, mottling and a few darker and brighter spots, so that
// the network both lightens and darkens and the blend takes both curves.
std::vector<float> skinFrame() {
    test::Image frame = test::texturedPatch(kWidth, kHeight, {0.85f, 0.66f, 0.56f}, 7);
    for (int i = 0; i < 12; ++i)
        test::addSpot(frame, {160.0 + 300.0 * (i % 6), 270.0 + 540.0 * (i / 6), 4.0 + i % 4 * 3.0,
                              i % 3 == 0 ? 0.1 : -0.15});
    // Within [0, 1], as every 8- or 16-bit frame arrives.
    for (float& sample : frame.samples) sample = std::clamp(sample, 0.0f, 1.0f);
    return frame.samples;
}

// The engine initialised, with the frame in its input and the frame's
// correction map computed; made on first use.
BenchEngine& preparedEngine() {
    static BenchEngine engine;
    [[maybe_unused]] static const bool ready = [] {
        if (!engine.initialize(nullptr, nullptr)) throw std::runtime_error("initialize failed:\n" + messages);
        if (!engine.prepareFrame(kWidth, kHeight)) throw std::runtime_error("prepareFrame failed:\n" + messages);
        DefaultControls controls;
        engine.setParameters(controls.pointers);
        // The synthetic skin has no face: all skin, as the effect retouched before it looked for faces.
        engine.settings.allSkin = true;
        const std::vector<float> frame = skinFrame();
        std::memcpy(engine.inputImage().data, frame.data(), frame.size() * sizeof(float));
        engine.process(0, true);
        // A failed prediction leaves the map cleared and would be measured instead.
        if (std::all_of(engine.correctionMap.data, engine.correctionMap.data + kPixels, [](float m) { return m == 0; }))
            throw std::runtime_error("the network returned no correction");
        return true;
    }();
    return engine;
}

double lightenedPercent(const ImageRecord& map) {
    const auto lightened = std::count_if(map.data, map.data + kPixels, [](float m) { return m > 0; });
    return 100.0 * static_cast<double>(lightened) / static_cast<double>(kPixels);
}

template <typename Part>
double secondsOf(Part&& part) {
    const auto start = std::chrono::steady_clock::now();
    part();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ToneBlend(benchmark::State& state) {
    try {
        BenchEngine& engine = preparedEngine();
        // What process passes for Sensitivity 75 and Warmth 0.
        const float strength = 0.75f, warmth = 1.0f;
        // Half the bytes each way, so that the copy reads and writes as many as the blend.
        std::vector<char> copySource(kBlendBytes / 2, 1), copyDestination(kBlendBytes / 2, 0);
        double blend = 0.0, copy = 0.0;
        for (auto _ : state) {
            const double blendSeconds = secondsOf([&] {
                applyToneCorrection(engine.correctionMap, engine.inputBuffer, engine.outputBuffer, strength, warmth);
                benchmark::ClobberMemory();
            });
            state.SetIterationTime(blendSeconds);
            blend += blendSeconds;
            copy += secondsOf([&] {
                std::memcpy(copyDestination.data(), copySource.data(), copySource.size());
                benchmark::ClobberMemory();
            });
        }
        const double bytes = static_cast<double>(kBlendBytes) * static_cast<double>(state.iterations());
        state.counters["blend_GBps"] = bytes / blend / 1e9;
        state.counters["copy_GBps"] = bytes / copy / 1e9;
        state.counters["blend_per_copy"] = copy / blend;
        state.counters["lightened_pct"] = lightenedPercent(engine.correctionMap);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// The backend's single-run export, from the library that the engine loaded.
decltype(&::predictFloat) boundPredictFloat(BenchEngine& engine) {
    const std::string path = platform::utf16ToUtf8(engine.model.loader->libraryPath());
    // Loading it again only counts one more reference to the loaded library.
    const platform::LibraryHandle library = platform::loadLibrary(path);
    const auto function = reinterpret_cast<decltype(&::predictFloat)>(
        library ? platform::findSymbol(library, "predictFloat") : nullptr);
    if (!function) throw std::runtime_error("cannot bind predictFloat in " + path);
    return function;
}

// Each iteration times the process and, right after it, the comparison of its
// figure, so that the machine's load weighs on both alike.
template <typename Comparison>
void process(benchmark::State& state, bool inputChanged, Comparison comparison, const char* ratioName) {
    try {
        BenchEngine& engine = preparedEngine();
        double processed = 0.0, compared = 0.0;
        for (auto _ : state) {
            const double seconds = secondsOf([&] { benchmark::DoNotOptimize(engine.process(0, inputChanged).data); });
            state.SetIterationTime(seconds);
            processed += seconds;
            compared += secondsOf(comparison);
        }
        state.counters[ratioName] = processed / compared;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void ProcessUnchanged(benchmark::State& state) {
    std::vector<char> copySource(kBlendBytes / 2, 1), copyDestination(kBlendBytes / 2, 0);
    process(state, false, [&] {
        std::memcpy(copyDestination.data(), copySource.data(), copySource.size());
        benchmark::ClobberMemory();
    }, "per_copy");
    // The blend's bytes, as ToneBlend counts them.
    state.SetBytesProcessed(static_cast<int64_t>(kBlendBytes) * state.iterations());
}

void ProcessChanged(benchmark::State& state) {
    try {
        BenchEngine& engine = preparedEngine();
        const auto predictFloat = boundPredictFloat(engine);
        std::vector<float> tile(size_t{kTileSize} * kTileSize * 3 + 3, 0.5f);
        double network = 0.0;
        process(state, true, [&] {
            network += secondsOf([&] {
                for (int run = 0; run < kFrameTiles; ++run)
                    if (!predictFloat(engine.model.loader->context(), tile.data(), kTileSize, kTileSize, 3, false))
                        throw std::runtime_error("predictFloat failed");
            });
        }, "per_network");
        state.counters["network_ms"] = 1e3 * network / static_cast<double>(state.iterations());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// A photograph as an 8-bit 1920 x 1080 frame, in the engine's input.
void placePhotograph(BenchEngine& engine, const char* name, double scale) {
    test::Frame frame(test::readPhotograph(name), scale, kWidth, kHeight);
    test::quantiseToEightBits(frame.image);
    std::memcpy(engine.inputImage().data, frame.image.samples.data(), frame.image.samples.size() * sizeof(float));
}

// Each iteration times the face stage's process and, right after it, the
// comparison, so that the machine's load weighs on both alike.
template <typename Comparison>
void faces(benchmark::State& state, const char* photograph, double scale, Comparison comparison,
           const char* ratioName) {
    try {
        BenchEngine& engine = preparedEngine();
        placePhotograph(engine, photograph, scale);
        double processed = 0.0, compared = 0.0;
        for (auto _ : state) {
            engine.settings.allSkin = false;
            const double seconds = secondsOf([&] { benchmark::DoNotOptimize(engine.process(0, true).data); });
            state.SetIterationTime(seconds);
            processed += seconds;
            compared += secondsOf([&] { comparison(engine); });
        }
        state.counters[ratioName] = processed / compared;
        state.counters["lightened_pct"] = lightenedPercent(engine.correctionMap);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    // The other benchmarks retouch all skin of the synthetic skin.
    BenchEngine& engine = preparedEngine();
    engine.settings.allSkin = true;
    const std::vector<float> frame = skinFrame();
    std::memcpy(engine.inputImage().data, frame.data(), frame.size() * sizeof(float));
}

void FacesOneFace(benchmark::State& state) {
    faces(state, "astronaut", 2.1, [](BenchEngine& engine) {
        engine.settings.allSkin = true;
        benchmark::DoNotOptimize(engine.process(0, true).data);
    }, "per_all_skin");
}

void FacesNoFace(benchmark::State& state) {
    faces(state, "coffee", static_cast<double>(kHeight) / 400, [](BenchEngine& engine) {
        std::lock_guard lock(engine.model.modelLock);
        const std::vector<Face> found = detectFaces(engine.inputBuffer, [&](float* input) {
            const float* result =
                engine.model.loader->detectFaces(input, detectorInputSide, detectorInputSide, 3);
            if (!result) throw std::runtime_error("detection failed");
            return result;
        });
        if (!found.empty()) throw std::runtime_error("a face in the coffee cup");
    }, "per_detector");
}

// The work runs on the blend's and the backend's threads: wall time counts.
BENCHMARK(ToneBlend)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessChanged)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FacesOneFace)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FacesNoFace)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Before the engine or the backend reads any setting or writes its log.
    setenv("XDG_CONFIG_HOME", SHADELIFT_BENCH_HOME "/config", 1);
    setenv("TEMP", SHADELIFT_BENCH_HOME "/temp", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The backend writes lines to std::cout for every network run; the report
    // keeps standard output through a stream of its own, and std::cout, left
    // without a buffer, drops what it is given.
    std::ostream report(std::cout.rdbuf(nullptr));
    benchmark::BenchmarkReporter* display = benchmark::CreateDefaultDisplayReporter();
    display->SetOutputStream(&report);
    benchmark::RunSpecifiedBenchmarks(display);
    benchmark::Shutdown();
    return 0;
}
