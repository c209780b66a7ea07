#pragma once
// The effect's visible controls, as the command's options set them.

#include <array>
#include <string_view>

namespace shadelift::cli {

// In the order of the effect's own choices.
enum class PortraitScale { closeUp, halfLength, fullLength };
enum class Colorspace { rec709, log };

constexpr std::array<std::string_view, 3> portraitScaleNames{"close-up", "half-length", "full-length"};
constexpr std::array<std::string_view, 2> colorspaceNames{"rec709", "log"};

struct EffectControls {
    bool showMask = false;
    int sensitivity = 75;
    int warmth = 0;
    PortraitScale portraitScale = PortraitScale::halfLength;
    Colorspace colorspace = Colorspace::rec709;
    // Retouch all skin instead of the faces found.
    bool allSkin = false;

    bool operator==(const EffectControls&) const = default;
};

}  // namespace shadelift::cli
