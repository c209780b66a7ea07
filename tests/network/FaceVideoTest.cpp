// Frames of a moving portrait through the real plug-in in the stand-in host,
// retouching the faces it finds: a frame's result depends on that frame and
// the controls alone, whatever the effect rendered before it, as a farm's
// ranges, a seek, a scrub or a render restarted midway all need.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostedRetouch.h"
#include "Photographs.h"

namespace shadelift::test {
namespace {

int samplesDiffering(const Image& a, const Image& b) {
    int count = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) count += a.samples[i] != b.samples[i];
    return count;
}

TEST(FaceVideo, EachFrameIsTheSameWhateverWasRenderedBefore) {
    MovingPortrait clip("astronaut", 640, 480, 2.1, -150, -40, 7);
    std::vector<Image> frames;
    for (int k = 0; k < 3; ++k) frames.push_back(clip.frame(k));
    hosttest::HostedPlugIn plugIn;
    // Each frame alone, in an effect instance of its own.
    std::vector<Image> alone;
    for (const Image& frame : frames) {
        alone.push_back(retouched(plugIn, frame));
        ASSERT_GT(samplesDiffering(alone.back(), frame), 0) << "the face is retouched";
    }
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2, 0}};
    for (const std::vector<int>& order : orders) {
        hosttest::EffectInstance effect = plugIn.host.newInstance();
        hosttest::Controls{}.applyTo(effect);
        std::string rendered;
        for (const int k : order) {
            rendered += " " + std::to_string(k);
            const Image out = retouched(plugIn, effect, frames[k]);
            EXPECT_EQ(samplesDiffering(out, alone[k]), 0) << "frame " << k << " of " << rendered;
        }
    }
}

}  // namespace
}  // namespace shadelift::test
