/*
 * Maps the frei0r front end's controls onto the engine's host parameter array and converts
 * frei0r's 0 to 1 doubles to and from slider, popup and checkbox values. The controls table,
 * indexed by frei0r position, gives each control's name, type, explanation and, except for All
 * Skin, the parameter it drives.
 */
#include "Frei0rControls.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace shadelift::frei0r {

namespace {

struct Control {
    const char* name;
    int type;
    const char* explanation;
    std::optional<ParameterIndex> index;  // none for a control of this front end alone
};

// Positions here are the frei0r parameter indices.
constexpr std::array<Control, controlCount> controls{{
    {"Sensitivity", F0R_PARAM_DOUBLE, "How strongly the correction is applied, 0 to 100 (0 to 1); 0 changes nothing",
     sensitivityIndex},
    {"Warmth", F0R_PARAM_DOUBLE, "Tilts the correction towards red and away from blue, 0 to 100 (0 to 1)",
     warmthIndex},
    {"Portrait Scale", F0R_PARAM_DOUBLE,
     "How large the person is in the frame: close-up (0), half-length (0.5) or full-length (1)", portraitScaleIndex},
    {"Input Colorspace", F0R_PARAM_BOOL, "How the footage is encoded: Rec. 709 (off) or log (on)",
     inputColorspaceIndex},
    {"Show Mask", F0R_PARAM_BOOL, "Shows the correction map instead of the result", showMaskIndex},
    {"All Skin", F0R_PARAM_BOOL,
     "Retouches all skin in the frame (on) instead of the faces found (off), for faces the detector misses",
     std::nullopt},
}};

}  // namespace

bool describeControl(int control, f0r_param_info_t& info) {
    if (control < 0 || control >= controlCount) return false;
    info.name = controls[control].name;
    info.type = controls[control].type;
    info.explanation = controls[control].explanation;
    return true;
}

Instance::Instance(int frameWidth, int frameHeight) : width_(frameWidth), height_(frameHeight), parameters_{} {
    const auto definitions = parameterDefinitions();
    // Definitions fill from entry 1 on; entry 0, the input layer, stays value-initialised.
    std::copy(definitions.begin(), definitions.end(), parameters_.begin() + 1);
    // The pointers point into this object's own parameters_, so a copied Instance would still
    // point at the original's values.
    for (size_t i = 0; i < parameters_.size(); ++i) pointers_[i] = &parameters_[i];
}

void Instance::setControl(int control, double value) {
    // NaN is rejected first because std::clamp would pass it through unchanged.
    if (control < 0 || control >= controlCount || std::isnan(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    if (!controls[control].index) {
        allSkin_ = value >= 0.5;
        return;
    }
    host::ParamDef& parameter = parameters_[*controls[control].index];
    switch (parameter.type) {
        case host::ParamType::slider: {
            host::SliderDef& slider = parameter.u.slider;
            // Example: a slider valid from 10 to 110 at 0.25 gets 10 + 25 = 35.
            slider.value = slider.validMin + static_cast<int32_t>(std::lround(value * (slider.validMax - slider.validMin)));
            break;
        }
        case host::ParamType::popup: {
            // Equal parts of 0 to 1, the last one closed: 1 chooses the last choice.
            host::PopupDef& popup = parameter.u.popup;
            // Example: with 3 choices, 0.5 gives 1 + 1 = 2 and 1 gives 1 + min(3, 2) = 3; popup
            // values count from 1.
            popup.value = 1 + std::min(static_cast<int32_t>(value * popup.choiceCount), popup.choiceCount - 1);
            break;
        }
        case host::ParamType::checkbox: parameter.u.checkbox.value = value >= 0.5 ? 1 : 0; break;
        default: break;
    }
}

double Instance::control(int control) const {
    if (control < 0 || control >= controlCount) return 0.0;
    if (!controls[control].index) return allSkin_ ? 1.0 : 0.0;
    const host::ParamDef& parameter = parameters_[*controls[control].index];
    switch (parameter.type) {
        case host::ParamType::slider: {
            const host::SliderDef& slider = parameter.u.slider;
            return static_cast<double>(slider.value - slider.validMin) / (slider.validMax - slider.validMin);
        }
        case host::ParamType::popup:
            // Choice 1 reads 0 and the last reads 1; choice 2 of 3 reads 0.5.
            return static_cast<double>(parameter.u.popup.value - 1) / (parameter.u.popup.choiceCount - 1);
        case host::ParamType::checkbox: return parameter.u.checkbox.value;
        default: return 0.0;
    }
}

}  // namespace shadelift::frei0r
