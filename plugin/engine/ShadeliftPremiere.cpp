#include "ShadeliftPremiere.h"

#include "ShadeliftParameters.h"

namespace shadelift {

bool ShadeliftVideo::setParameters(host::ParamList parameters) {
    settings.showMask = parameters[showMaskIndex]->u.checkbox.value;
    settings.sensitivity = parameters[sensitivityIndex]->u.slider.value;
    settings.warmth = parameters[warmthIndex]->u.slider.value;
    settings.portraitScale = parameters[portraitScaleIndex]->u.popup.value - 1;
    settings.inputColorspace = parameters[inputColorspaceIndex]->u.popup.value - 1;
    return true;
}

ShadeliftVideo& engineInstance() {
    static ShadeliftVideo engine;
    return engine;
}

}  // namespace shadelift
