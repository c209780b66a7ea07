#pragma once
// The effect's visible controls as frei0r parameters, and each instance's
// values of them, kept as the parameter array that the engine reads.

#include <array>

#include "Frei0rApi.h"
#include "ShadeliftParameters.h"

namespace shadelift::frei0r {

// In this order; ffmpeg takes the values by position.
constexpr int controlCount = 6;

// Name, frei0r type and explanation of a control; false for an index out of range.
bool describeControl(int control, f0r_param_info_t& info);

// One effect instance: its frame size and its controls, at the effect's defaults when made.
class Instance {
public:
    Instance(int frameWidth, int frameHeight);

    int width() const { return width_; }
    int height() const { return height_; }

    // frei0r values run from 0 to 1: a slider's range, a choice by equal parts, a checkbox from 0.5 on.
    // A value outside 0 to 1 is limited to it; a NaN, or a control out of range, changes nothing.
    void setControl(int control, double value);
    double control(int control) const;

    // The array as a host passes it to the engine; entry 0, the input layer, is not read.
    host::ParamList parameters() { return pointers_.data(); }
    const host::ParamDef& parameter(ParameterIndex index) const { return parameters_[index]; }
    // All Skin, which has no host parameter: retouch all skin instead of the faces found.
    bool allSkin() const { return allSkin_; }

private:
    int width_;
    int height_;
    std::array<host::ParamDef, parameterCount> parameters_;
    std::array<host::ParamDef*, parameterCount> pointers_;
    bool allSkin_ = false;
};

}  // namespace shadelift::frei0r
