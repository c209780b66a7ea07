#pragma once
// The engine of this effect: the base engine with the effect's controls.

#include "PluginVideoEngine.h"

namespace shadelift {

class ShadeliftVideo : public PluginVideoEngine {
public:
    // Copies Show Mask, Sensitivity, Warmth, Portrait Scale and Input
    // Colorspace (entries 2 to 6) into the settings, unvalidated, and reads
    // allSkinVariable.
    bool setParameters(host::ParamList parameters) override;
    // Retouches all skin as if allSkinVariable were set, until the next setParameters.
    void retouchAllSkin() { settings.allSkin = true; }
};

// The one engine of the process, made on first use.
ShadeliftVideo& engineInstance();

}  // namespace shadelift
