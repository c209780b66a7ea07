#include "Comparison.h"

#include <algorithm>

#include "ImageFile.h"

namespace shadelift::cli {

namespace {

// A retouch moves skin by a few levels; four times that shows where it acts.
constexpr float maskGain = 4.0f;

template <typename Sample>
void amplify(Frame& mask, float full) {
    Sample* pixel = mask.samples<Sample>();
    for (size_t i = 0; i < mask.pixelCount(); ++i, pixel += Frame::channels)
        for (int c = 0; c < 3; ++c) {
            const float grown = 0.5f * full + maskGain * (static_cast<float>(pixel[c]) - 0.5f * full);
            pixel[c] = static_cast<Sample>(std::clamp(grown, 0.0f, full) + (full > 1.0f ? 0.5f : 0.0f));
        }
}

// The mask's grey (no correction) kept, its departures from it grown by maskGain.
Frame amplified(Frame mask) {
    switch (mask.type) {
        case SampleType::uint8: amplify<uint8_t>(mask, 255.0f); break;
        case SampleType::uint16: amplify<uint16_t>(mask, 65535.0f); break;
        case SampleType::float32: amplify<float>(mask, 1.0f); break;
    }
    return mask;
}

}  // namespace

void writeComparison(PlugInSession& plugIn, const Frame& before, const Frame& rendered, const EffectControls& controls,
                     const OutputFile& file) {
    EffectControls other = controls;
    other.showMask = !controls.showMask;
    const Frame otherView = plugIn.render(before, other);
    const Frame& after = controls.showMask ? otherView : rendered;
    const Frame strongMask = amplified(controls.showMask ? rendered : otherView);
    writeSideBySide({{{before, "before"}, {after, "after"}, {strongMask, "mask x4"}}}, file.temporary(),
                    file.target());
}

}  // namespace shadelift::cli
