#pragma once
// The video editor's effect interface as the plug-in uses it, declared in our
// own words: the host's parameter records. A build against the real host
// swaps this header for the host's own declarations.

#include <cstdint>

namespace host {

enum class ParamType : int32_t { layer = 0, slider = 2, checkbox = 4, popup = 7 };

struct SliderDef {
    int32_t value;
    int32_t validMin, validMax;
    int32_t sliderMin, sliderMax;
    int32_t defaultValue;
};

struct CheckboxDef {
    int32_t value;
    int32_t defaultValue;
    const char* label;
};

struct PopupDef {
    int32_t value;  // 1-based
    int32_t choiceCount;
    int32_t defaultValue;
    const char* choices;  // "A|B|C"
};

union ParamValue {
    SliderDef slider;
    CheckboxDef checkbox;
    PopupDef popup;
};

struct ParamDef {
    ParamType type;
    char name[32];
    int32_t flags;
    ParamValue u;
};

// The host's array of parameter records for one render: entry 0 is the input layer.
using ParamList = ParamDef* const*;

}  // namespace host
