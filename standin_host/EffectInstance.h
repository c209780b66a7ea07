#pragma once
// One effect instance in the host: its parameter array (entry 0 the input
// layer, then the declared parameters at their values) and the worlds of the
// command in progress.

#include <string>
#include <vector>

#include "platform/EffectHost.h"

namespace standin {

// A parameter as the plug-in declared it, with the texts the host keeps.
struct DeclaredParameter {
    host::ParamDef definition;  // its text pointers are not kept; see label and choices
    std::string label;          // a checkbox's label
    std::string choices;        // a popup's choices
};

class EffectInstance {
public:
    // The declared parameters at their defaults.
    explicit EffectInstance(const std::vector<DeclaredParameter>& declared);
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;
    EffectInstance(EffectInstance&&) = default;

    // Entry 0 is the input layer; throws HostFailure for an index outside the array.
    host::ParamDef& parameter(int index);
    host::ParamDef** parameters() { return pointers_.data(); }
    host::EffectRef reference() { return reinterpret_cast<host::EffectRef>(this); }
    static EffectInstance& of(host::EffectRef reference) { return *reinterpret_cast<EffectInstance*>(reference); }

    // The worlds that the command in progress checks out.
    host::World* input = nullptr;
    host::World* output = nullptr;

private:
    std::vector<DeclaredParameter> declared_;
    std::vector<host::ParamDef> definitions_;
    std::vector<host::ParamDef*> pointers_;
};

}  // namespace standin
