/*
 * Builds the parameter definitions a host declares: each starts zeroed with its id, type, name and
 * flags, gets its type's range and default, and goes into an array of eight in the order
 * setParameters reads by position.
 */
#include "ShadeliftParameters.h"

#include <string_view>

namespace shadelift {

namespace {

host::ParamDef cleared(int32_t id, host::ParamType type, std::string_view name, int32_t uiFlags) {
    host::ParamDef definition{};
    definition.id = id;
    definition.type = type;
    definition.uiFlags = uiFlags;
    // Copies at most one byte less than the field, so a long name is cut and the zeroed last byte
    // still ends it.
    name.copy(definition.name, sizeof definition.name - 1);
    return definition;
}

host::ParamDef integerSlider(int32_t id, std::string_view name, int32_t uiFlags, int32_t value) {
    host::ParamDef definition = cleared(id, host::ParamType::slider, name, uiFlags);
    definition.u.slider = {value, 0, 100, 0, 100, value};
    return definition;
}

host::ParamDef popup(int32_t id, std::string_view name, int32_t choiceCount, const char* choices, int32_t value) {
    host::ParamDef definition = cleared(id, host::ParamType::popup, name, 0);
    definition.u.popup = {value, choiceCount, value, choices};
    return definition;
}

}  // namespace

// One entry fewer than parameterCount, since entry 0, the input layer, is not declared here.
std::array<host::ParamDef, parameterCount - 1> parameterDefinitions() {
    host::ParamDef alpha = cleared(1, host::ParamType::floatSlider, "Alpha", host::uiFlagNoEcwUi);
    alpha.u.floatSlider = {100.0, 0.0f, 100.0f, 0.0f, 100.0f, 100.0, 1, 0, 0.05f, 0};
    host::ParamDef showMask = cleared(2, host::ParamType::checkbox, "", 0);
    showMask.u.checkbox = {0, 0, "Show Mask"};
    host::ParamDef ownLayer = cleared(8, host::ParamType::layer, "", host::uiFlagNoEcwUi);
    ownLayer.u.layer.defaultLayer = -1;
    // Popup defaults count from 1: Portrait Scale 2 is Half-length and Input Colorspace 1 is Rec.
    // 709 once setParameters subtracts 1.
    return {alpha,
            showMask,
            integerSlider(3, "Sensitivity", 0, 75),
            integerSlider(4, "Warmth", 0, 0),
            popup(5, "Portrait Scale", 3, "Close-up|Half-length|Full-length", 2),
            popup(6, "Input Colorspace", 2, "Rec. 709|Log", 1),
            integerSlider(7, "UpdateCrash", host::uiFlagNoEcwUi, 0),
            ownLayer};
}

}  // namespace shadelift
