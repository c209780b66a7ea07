// The frei0r effect's exports called as a host calls them, in this process:
// the deployed effect with the backend beside it.

#include <frei0r.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Library.h"
#include "platform/MemoryLimit.h"

namespace {

// The deployed effect's exports, bound by name.
class Effect {
public:
    Effect() : library_(platform::loadLibrary(std::string(SHADELIFT_FREI0R_DIR) + "/shadelift.so")) {
        if (!library_) throw std::runtime_error(platform::lastSystemErrorText());
        bind(init, "f0r_init");
        bind(pluginInfo, "f0r_get_plugin_info");
        bind(construct, "f0r_construct");
        bind(destruct, "f0r_destruct");
        bind(setValue, "f0r_set_param_value");
        bind(getValue, "f0r_get_param_value");
        bind(update, "f0r_update");
        init();
    }

    decltype(&f0r_init) init;
    decltype(&f0r_get_plugin_info) pluginInfo;
    decltype(&f0r_construct) construct;
    decltype(&f0r_destruct) destruct;
    decltype(&f0r_set_param_value) setValue;
    decltype(&f0r_get_param_value) getValue;
    decltype(&f0r_update) update;

private:
    template <typename Function>
    void bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(platform::findSymbol(library_, name));
        if (!function) throw std::runtime_error(std::string(name) + " is not exported");
    }
    // Stays loaded: the engine inside is the process's own to the end.
    platform::LibraryHandle library_;
};

Effect& effect() {
    static Effect loaded;
    return loaded;
}

// Skin with a darker patch, alpha varying, for a width x height RGBA frame.
std::vector<uint32_t> skinFrame(unsigned width, unsigned height) {
    std::vector<uint32_t> frame(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const bool patch = x * 3 >= width && x * 3 < width * 2 && y * 3 >= height && y * 3 < height * 2;
            const uint32_t alpha = (x * 7 + y * 13) % 256;
            // R in the lowest byte: frei0r's RGBA8888 in memory order on a little-endian machine.
            frame[y * width + x] = (patch ? 0x7488B4u : 0x8FA8D9u) | alpha << 24;
        }
    return frame;
}

std::vector<uint32_t> rendered(f0r_instance_t instance, const std::vector<uint32_t>& in) {
    std::vector<uint32_t> out(in.size());
    effect().update(instance, 0.0, in.data(), out.data());
    return out;
}

TEST(Frei0rExports, DescribeTheEffect) {
    f0r_plugin_info_t info{};
    effect().pluginInfo(&info);
    EXPECT_EQ(std::string(info.name), "Shadelift");
    EXPECT_EQ(std::string(info.author), "Kestrova");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    EXPECT_EQ(info.num_params, 6);
    EXPECT_NE(std::string(info.explanation), "");
}

TEST(Frei0rExports, RefuseFramesWithoutPixelsOrTooLargeForTheEngine) {
    const struct {
        unsigned width, height;
    } refused[] = {{0, 48}, {64, 0}, {0, 0}, {1u << 31, 48}, {64, 1u << 31}, {~0u, ~0u}};
    for (const auto& size : refused)
        EXPECT_EQ(effect().construct(size.width, size.height), nullptr) << size.width << " x " << size.height;
    const f0r_instance_t largest = effect().construct((1u << 31) - 1, 1);
    EXPECT_NE(largest, nullptr);
    effect().destruct(largest);
}

TEST(Frei0rExports, GiveBackTheValuesTheControlsTake) {
    const f0r_instance_t instance = effect().construct(64, 48);
    ASSERT_NE(instance, nullptr);
    // Sensitivity 75 of 100, Warmth 0, Half-length, Rec. 709, no mask.
    const double defaults[] = {0.75, 0.0, 0.5, 0.0, 0.0};
    for (int i = 0; i < 5; ++i) {
        double value = -1;
        effect().getValue(instance, &value, i);
        EXPECT_DOUBLE_EQ(value, defaults[i]) << i;
    }
    // Set as a host sets them, read back as the controls hold them: 0.404 is
    // Sensitivity 40, 0.9 the last portrait scale.
    const struct {
        int index;
        double set, read;
    } cases[] = {{0, 0.404, 0.4}, {1, 1.5, 1.0}, {2, 0.9, 1.0}, {3, 1.0, 1.0}, {4, 0.6, 1.0}};
    for (const auto& c : cases) {
        double value = c.set;
        effect().setValue(instance, &value, c.index);
        value = -1;
        effect().getValue(instance, &value, c.index);
        EXPECT_DOUBLE_EQ(value, c.read) << c.index;
    }
    effect().destruct(instance);
}

// A frame rendered over itself, as hosts may ask, is the frame rendered apart;
// two instances of different sizes each render their own frames, turn about.
TEST(Frei0rExports, RenderInPlaceAndAsTwoInstancesOfDifferentSizes) {
    const f0r_instance_t small = effect().construct(48, 40), large = effect().construct(96, 64);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    const std::vector<uint32_t> smallFrame = skinFrame(48, 40), largeFrame = skinFrame(96, 64);
    const std::vector<uint32_t> smallAlone = rendered(small, smallFrame);
    ASSERT_NE(smallAlone, smallFrame) << "the patch is retouched";
    for (size_t i = 0; i < smallFrame.size(); ++i) ASSERT_EQ(smallAlone[i] >> 24, smallFrame[i] >> 24) << i;

    std::vector<uint32_t> inPlace = smallFrame;
    effect().update(small, 0.0, inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, smallAlone);

    const std::vector<uint32_t> largeAlone = rendered(large, largeFrame);
    ASSERT_NE(largeAlone, largeFrame);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(rendered(small, smallFrame), smallAlone) << round;
        EXPECT_EQ(rendered(large, largeFrame), largeAlone) << round;
    }
    effect().destruct(small);
    effect().destruct(large);
}

// A frame the engine cannot finish passes through, and standard error tells
// why, once: here the blend cannot start its threads in a process short of
// memory. In a child process, which keeps the limit to itself and whose
// standard error the test reads.
TEST(Frei0rExports, AFrameThatCannotBeRetouchedPassesThroughAndIsToldOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const f0r_instance_t instance = effect().construct(48, 40);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint32_t> frame = skinFrame(48, 40);
    ASSERT_NE(rendered(instance, frame), frame) << "the patch is retouched";
    EXPECT_EXIT(
        {
            // The same frame again needs no prediction, only the blend, whose new threads ask for
            // stacks beyond the limit rather than take those the first frame's threads left.
            pthread_attr_t largeStacks;
            pthread_attr_init(&largeStacks);
            pthread_attr_setstacksize(&largeStacks, 64u << 20);
            if (pthread_setattr_default_np(&largeStacks) != 0 || !platform::limitMemoryGrowth(16u << 20)) std::_Exit(1);
            for (int round = 0; round < 2; ++round)
                if (rendered(instance, frame) != frame) std::_Exit(2 + round);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^Shadelift: a frame could not be retouched and passes through unchanged: [^\n]+\n$");
    effect().destruct(instance);
}

}  // namespace
