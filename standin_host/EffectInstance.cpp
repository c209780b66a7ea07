/*
 * Builds the parameter array that the plug-in sees for one effect instance. The constructor keeps
 * its own copy of the declarations and places copies of their definitions after a layer entry at
 * index 0. It points their text fields at the copied strings and resets each value to its default.
 * pointers_ then lists every entry in order.
 */
#include "EffectInstance.h"

#include "HostFailure.h"

namespace standin {

namespace {
void setToDefault(host::ParamDef& definition) {
    switch (definition.type) {
        case host::ParamType::slider: definition.u.slider.value = definition.u.slider.defaultValue; break;
        case host::ParamType::floatSlider:
            definition.u.floatSlider.value = definition.u.floatSlider.defaultValue;
            break;
        case host::ParamType::checkbox: definition.u.checkbox.value = definition.u.checkbox.defaultValue; break;
        case host::ParamType::popup: definition.u.popup.value = definition.u.popup.defaultValue; break;
        // A layer carries no value, so nothing is reset.
        case host::ParamType::layer: break;
    }
}
}  // namespace

EffectInstance::EffectInstance(const std::vector<DeclaredParameter>& declared) : declared_(declared) {
    // The single extra entry is the input layer at index 0, which is why declaration i ends up at
    // index i + 1.
    definitions_.resize(declared_.size() + 1);
    definitions_[0].type = host::ParamType::layer;
    for (size_t i = 0; i < declared_.size(); ++i) {
        // The copied definition's text pointers are redirected to strings held in declared_, so
        // they no longer refer to the plug-in's own memory.
        host::ParamDef& definition = definitions_[i + 1] = declared_[i].definition;
        if (definition.type == host::ParamType::checkbox) definition.u.checkbox.label = declared_[i].label.c_str();
        if (definition.type == host::ParamType::popup) definition.u.popup.choices = declared_[i].choices.c_str();
        setToDefault(definition);
    }
    // definitions_ was sized once above and never grows afterwards, so these addresses stay valid
    // for the instance's life.
    for (host::ParamDef& definition : definitions_) pointers_.push_back(&definition);
}

host::ParamDef& EffectInstance::parameter(int index) {
    if (index < 0 || static_cast<size_t>(index) >= definitions_.size())
        throw HostFailure("the effect has no parameter " + std::to_string(index));
    return definitions_[static_cast<size_t>(index)];
}

}  // namespace standin
