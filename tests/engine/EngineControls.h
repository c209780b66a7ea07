#pragma once
// The host's parameter records for one render, as the engine reads them.

#include "platform/EffectHost.h"

namespace enginetest {

// The five visible controls, with the effect's defaults; popups are 1-based.
struct Controls {
    int showMask = 0, sensitivity = 75, warmth = 0, portraitScale = 2, inputColorspace = 1;

    host::ParamList list() {
        for (auto& def : defs) def = host::ParamDef{};
        defs[2].u.checkbox.value = showMask;
        defs[3].u.slider.value = sensitivity;
        defs[4].u.slider.value = warmth;
        defs[5].u.popup.value = portraitScale;
        defs[6].u.popup.value = inputColorspace;
        for (int i = 0; i < 7; ++i) pointers[i] = &defs[i];
        return pointers;
    }
    host::ParamDef defs[7];
    host::ParamDef* pointers[7];
};

}  // namespace enginetest
