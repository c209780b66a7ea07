#pragma once
// The effect's parameters as a host keeps them: order, types, ranges and
// defaults. The host adapter declares them; every front end hands the engine
// an array of them, which ShadeliftVideo reads by position.

#include <array>

#include "platform/EffectHost.h"

namespace shadelift {

// The input layer and the eight declared parameters.
constexpr int32_t parameterCount = 9;

// Positions in the parameter array (entry 0 is the input layer).
enum ParameterIndex : int32_t {
    showMaskIndex = 2,
    sensitivityIndex,
    warmthIndex,
    portraitScaleIndex,
    inputColorspaceIndex,
};

// The eight parameters at their defaults, in the order that saved projects and the engine rely on.
std::array<host::ParamDef, parameterCount - 1> parameterDefinitions();

}  // namespace shadelift
