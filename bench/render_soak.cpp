// Load and soak through the stand-in host and the real plug-in file: eight host
// threads render two effect instances with different controls, frame after
// frame, in rounds with global set-down and set-up between them. Prints whether
// every frame equals the one rendered alone with the same controls, the resident
// memory after each round and its growth after the first, and the threads and
// file handles of the process before the plug-in is loaded and after it is
// unloaded. Exits with 1 when a frame differs or something is left behind.
//
//   render_soak [FRAMES [ROUNDS]]    (default 400 frames in 4 rounds)

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SyntheticSkin.h"
#include "Spots.h"
#include "StandInHost.h"

using namespace standin;

namespace {

constexpr int threadCount = 8;
constexpr int32_t width = 320, height = 240;

int entriesOf(const char* folder) {
    DIR* directory = opendir(folder);
    if (!directory) return -1;
    int count = 0;
    while (const dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.') ++count;
    closedir(directory);
    return count - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the listing's own handle
}

double residentMiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

struct Controls {
    int showMask, sensitivity, warmth, portraitScale, inputColorspace;
    void applyTo(EffectInstance& effect) const {
        effect.parameter(2).u.checkbox.value = showMask;
        effect.parameter(3).u.slider.value = sensitivity;
        effect.parameter(4).u.slider.value = warmth;
        effect.parameter(5).u.popup.value = portraitScale;
        effect.parameter(6).u.popup.value = inputColorspace;
    }
};

// A 16-bit frame of skin with darker and brighter spots, which the effect
// retouches visibly. The two frames differ, so that a render after one of the
// other frame runs the network again.
FrameWorld frame(unsigned seed) {
    using namespace shadelift::test;
    Image skin = texturedPatch(width, height, {0.85f, 0.66f, 0.56f}, seed);
    for (int i = 0; i < 8; ++i)
        addSpot(skin, {30.0 + 80.0 * (i % 4) + seed, 60.0 + 120.0 * (i / 4), 3.0 + i % 3 * 2.0, i % 2 ? 0.1 : -0.15});
    FrameWorld world(width, height, host::pixelFormatArgb16);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            auto channel = [&](int c) { return uint16_t(std::clamp(skin.at(x, y, c), 0.0f, 1.0f) * 32768.0f); };
            world.pixel<host::Pixel16>(x, y) = {32768, channel(0), channel(1), channel(2)};
        }
    return world;
}

}  // namespace

int main(int argc, char** argv) {
    const int roundCount = argc > 2 ? std::max(std::atoi(argv[2]), 2) : 4;
    const int frames = argc > 1 ? std::max(std::atoi(argv[1]), threadCount * roundCount) : 400;
    const int framesPerThread = frames / (threadCount * roundCount);
    setenv("XDG_CONFIG_HOME", SHADELIFT_BENCH_HOME "/config", 1);
    setenv("TEMP", SHADELIFT_BENCH_HOME "/temp", 1);

    const int threadsBefore = entriesOf("/proc/self/task"), handlesBefore = entriesOf("/proc/self/fd");
    int mismatches = 0;
    std::vector<double> resident;
    {
        StandInHost host;
        host.loadPlugIn(SHADELIFT_PLUGIN_FILE);
        host.globalSetup();
        host.parameterSetup();
        const Controls controls[2] = {{0, 75, 0, 2, 1}, {0, 40, 80, 1, 1}};
        FrameWorld inputs[2] = {frame(1), frame(2)};

        // Each control set on each frame, rendered alone, single-threaded.
        std::vector<FrameWorld> alone;
        for (const Controls& set : controls)
            for (FrameWorld& input : inputs) {
                EffectInstance effect = host.newInstance();
                set.applyTo(effect);
                alone.emplace_back(width, height, host::pixelFormatArgb16);
                host.render(effect, input, alone.back());
            }
        if (alone[0].samePixels(inputs[0]) || alone[0].samePixels(alone[2])) {
            std::printf("the two control sets do not give two different retouched frames\n");
            return 1;
        }

        std::printf("%d frames of %dx%d in %d rounds, %d host threads, two instances\n", framesPerThread *
                    threadCount * roundCount, width, height, roundCount, threadCount);
        for (int round = 0; round < roundCount; ++round) {
            std::atomic<int> differing{0};
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::thread> threads;
            for (int t = 0; t < threadCount; ++t)
                threads.emplace_back([&, t] {
                    // The thread's own parameter array, as a host hands one to each render.
                    EffectInstance effect = host.newInstance();
                    const int instance = t % 2;
                    controls[instance].applyTo(effect);
                    FrameWorld output(width, height, host::pixelFormatArgb16);
                    for (int i = 0; i < framesPerThread; ++i) {
                        const int which = (i + t / 2) % 2;
                        if (host.render(effect, inputs[which], output).error != host::noError ||
                            !output.samePixels(alone[instance * 2 + which]))
                            ++differing;
                    }
                });
            for (std::thread& thread : threads) thread.join();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            host.globalSetdown();
            host.globalSetup();
            host.takeMessages();
            resident.push_back(residentMiB());
            mismatches += differing;
            std::printf("round %d: %d frames in %.1f s (%.1f frames/s), %d differ; resident %.1f MiB\n", round + 1,
                        framesPerThread * threadCount, seconds, framesPerThread * threadCount / seconds,
                        differing.load(), resident.back());
        }
        host.globalSetdown();
        host.unloadPlugIn();
    }
    const int threadsAfter = entriesOf("/proc/self/task"), handlesAfter = entriesOf("/proc/self/fd");
    const double framesAfterWarmUp = framesPerThread * threadCount * (roundCount - 1.0);
    std::printf("resident growth after the first round: %+.2f MiB per 100 frames\n",
                (resident.back() - resident.front()) * 100.0 / framesAfterWarmUp);
    std::printf("threads: %d before loading, %d after unloading; file handles: %d before, %d after\n", threadsBefore,
                threadsAfter, handlesBefore, handlesAfter);
    std::printf("frames differing from the ones rendered alone: %d\n", mismatches);
    return mismatches == 0 && threadsAfter <= threadsBefore && handlesAfter <= handlesBefore ? 0 : 1;
}
