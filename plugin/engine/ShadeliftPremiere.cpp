#include "ShadeliftPremiere.h"

#include "AllSkin.h"
#include "ShadeliftParameters.h"
#include "platform/Environment.h"

namespace shadelift {

namespace {
// Popups count from 1 in the host and from 0 in the engine. A value outside the
// choices stays outside them: the lowest one wraps around instead of overflowing.
int32_t choiceIndex(const host::PopupDef& popup) { return static_cast<int32_t>(int64_t{popup.value} - 1); }
}  // namespace

bool ShadeliftVideo::setParameters(host::ParamList parameters) {
    settings.showMask = parameters[showMaskIndex]->u.checkbox.value;
    settings.sensitivity = parameters[sensitivityIndex]->u.slider.value;
    settings.warmth = parameters[warmthIndex]->u.slider.value;
    settings.portraitScale = choiceIndex(parameters[portraitScaleIndex]->u.popup);
    settings.inputColorspace = choiceIndex(parameters[inputColorspaceIndex]->u.popup);
    settings.allSkin = platform::environmentVariable(allSkinVariable) == "1";
    return true;
}

namespace {
// The engine is destroyed with the plug-in's statics: at process exit, when
// the backend's and ONNX Runtime's own statics may be gone already, or while
// the system unloads the plug-in under its loader lock, where ending ONNX
// Runtime's threads hangs. A backend that global set-down did not release is
// then left to the process.
struct ProcessEngine {
    ShadeliftVideo engine;
    ~ProcessEngine() { engine.abandonBackend(); }
};
}  // namespace

ShadeliftVideo& engineInstance() {
    static ProcessEngine instance;
    return instance.engine;
}

}  // namespace shadelift
