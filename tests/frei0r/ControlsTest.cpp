// The frei0r parameters as the engine's controls: frei0r values from 0 to 1
// onto the effect's sliders, choices and checkbox, and back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Frei0rControls.h"

namespace shadelift::frei0r {
namespace {

// The frei0r control indices in order, matching the table in the first test.
enum Control { sensitivity, warmth, portraitScale, inputColorspace, showMask, allSkin };

TEST(Frei0rControls, AreTheEffectsVisibleControls) {
    const struct {
        const char* name;
        int type;
    } expected[] = {{"Sensitivity", F0R_PARAM_DOUBLE},
                    {"Warmth", F0R_PARAM_DOUBLE},
                    {"Portrait Scale", F0R_PARAM_DOUBLE},
                    {"Input Colorspace", F0R_PARAM_BOOL},
                    {"Show Mask", F0R_PARAM_BOOL},
                    {"All Skin", F0R_PARAM_BOOL}};
    // The table must list exactly controlCount controls, so the loop below covers every one.
    ASSERT_EQ(std::size(expected), size_t(controlCount));
    for (int i = 0; i < controlCount; ++i) {
        f0r_param_info_t info{};
        ASSERT_TRUE(describeControl(i, info));
        EXPECT_EQ(std::string(info.name), expected[i].name);
        EXPECT_EQ(info.type, expected[i].type) << info.name;
        EXPECT_NE(info.explanation, nullptr);
    }
    f0r_param_info_t info{};
    // Indices below zero or at controlCount are refused.
    EXPECT_FALSE(describeControl(-1, info));
    EXPECT_FALSE(describeControl(controlCount, info));
}

TEST(Frei0rControls, StartAtTheEffectsDefaults) {
    const Instance instance(64, 48);
    EXPECT_DOUBLE_EQ(instance.control(sensitivity), 0.75);
    EXPECT_DOUBLE_EQ(instance.control(warmth), 0.0);
    EXPECT_DOUBLE_EQ(instance.control(portraitScale), 0.5);
    EXPECT_DOUBLE_EQ(instance.control(inputColorspace), 0.0);
    EXPECT_DOUBLE_EQ(instance.control(showMask), 0.0);
    EXPECT_DOUBLE_EQ(instance.control(allSkin), 0.0);
    EXPECT_FALSE(instance.allSkin());
    // Each default reaches the host parameter: 0.75 becomes slider 75, 0.5 the second of three
    // choices, and 0.0 the first colorspace choice.
    EXPECT_EQ(instance.parameter(sensitivityIndex).u.slider.value, 75);
    EXPECT_EQ(instance.parameter(portraitScaleIndex).u.popup.value, 2);
    EXPECT_EQ(instance.parameter(inputColorspaceIndex).u.popup.value, 1);
}

// Each case sets one control on a fresh instance, reads the stored host value, then reads the
// control back.
TEST(Frei0rControls, MapFrei0rValuesOntoTheEffectsValues) {
    const struct {
        int control;
        double value;
        ParameterIndex parameter;
        int32_t effectValue;  // slider value, 1-based choice or checkbox
        double readBack;
    } cases[] = {
        {sensitivity, 0.0, sensitivityIndex, 0, 0.0},
        {sensitivity, 0.6, sensitivityIndex, 60, 0.6},
        {sensitivity, 0.555, sensitivityIndex, 56, 0.56},  // the nearest whole number
        {sensitivity, 1.5, sensitivityIndex, 100, 1.0},    // limited to 0 to 1
        {warmth, -0.2, warmthIndex, 0, 0.0},
        {warmth, 0.3, warmthIndex, 30, 0.3},
        {portraitScale, 0.0, portraitScaleIndex, 1, 0.0},  // thirds: close-up, half-length, full-length
        {portraitScale, 0.33, portraitScaleIndex, 1, 0.0},
        {portraitScale, 0.34, portraitScaleIndex, 2, 0.5},
        {portraitScale, 0.66, portraitScaleIndex, 2, 0.5},
        {portraitScale, 0.67, portraitScaleIndex, 3, 1.0},
        {portraitScale, 1.0, portraitScaleIndex, 3, 1.0},
        {inputColorspace, 0.49, inputColorspaceIndex, 1, 0.0},  // booleans: true from 0.5 on
        {inputColorspace, 0.5, inputColorspaceIndex, 2, 1.0},
        {inputColorspace, 1.0, inputColorspaceIndex, 2, 1.0},
        {showMask, 0.49, showMaskIndex, 0, 0.0},
        {showMask, 0.5, showMaskIndex, 1, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.control) + " at " + std::to_string(c.value));
        Instance instance(64, 48);
        instance.setControl(c.control, c.value);
        const host::ParamDef& parameter = instance.parameter(c.parameter);
        // Reads the value field that belongs to the parameter's type tag.
        const int32_t stored = parameter.type == host::ParamType::slider  ? parameter.u.slider.value
                               : parameter.type == host::ParamType::popup ? parameter.u.popup.value
                                                                          : parameter.u.checkbox.value;
        EXPECT_EQ(stored, c.effectValue);
        EXPECT_NEAR(instance.control(c.control), c.readBack, 1e-12);
    }
}

// All Skin has no host parameter: it changes none of the array the engine reads.
TEST(Frei0rControls, AllSkinIsABooleanOfTheInstanceAlone) {
    const struct {
        double value;
        bool chosen;
    } cases[] = {{0.0, false}, {0.49, false}, {0.5, true}, {1.0, true}, {2.0, true}};
    for (const auto& c : cases) {
        Instance instance(64, 48);
        const Instance untouched(64, 48);
        instance.setControl(allSkin, c.value);
        EXPECT_EQ(instance.allSkin(), c.chosen) << c.value;
        EXPECT_DOUBLE_EQ(instance.control(allSkin), c.chosen ? 1.0 : 0.0) << c.value;
        // Compares each host parameter from index 1 onward byte for byte with a fresh instance's.
        for (int i = 1; i < parameterCount; ++i)
            EXPECT_EQ(std::memcmp(&instance.parameter(ParameterIndex(i)), &untouched.parameter(ParameterIndex(i)),
                                  sizeof(host::ParamDef)),
                      0)
                << c.value << " parameter " << i;
    }
    Instance instance(64, 48);
    instance.setControl(allSkin, 1.0);
    // A NaN leaves the earlier choice in place.
    instance.setControl(allSkin, std::nan(""));
    EXPECT_TRUE(instance.allSkin());
}

// Invalid writes are dropped without touching any control, and reading an index out of range gives
// 0.
TEST(Frei0rControls, IgnoreANaNAndControlsOutOfRange) {
    Instance instance(64, 48);
    instance.setControl(sensitivity, 0.4);
    instance.setControl(sensitivity, std::nan(""));
    instance.setControl(-1, 1.0);
    instance.setControl(controlCount, 1.0);
    EXPECT_DOUBLE_EQ(instance.control(sensitivity), 0.4);
    EXPECT_DOUBLE_EQ(instance.control(warmth), 0.0);
    EXPECT_DOUBLE_EQ(instance.control(showMask), 0.0);
    EXPECT_DOUBLE_EQ(instance.control(controlCount), 0.0);
}

TEST(Frei0rControls, KeepTheParameterArrayTheEngineReads) {
    Instance instance(64, 48);
    instance.setControl(warmth, 0.25);
    // The list the engine reads already holds values set through setControl: warmth 0.25 is slider
    // 25, and sensitivity keeps its default 75.
    host::ParamList parameters = instance.parameters();
    EXPECT_EQ(parameters[warmthIndex]->u.slider.value, 25);
    EXPECT_EQ(parameters[sensitivityIndex]->u.slider.value, 75);
    EXPECT_EQ(parameters[showMaskIndex]->type, host::ParamType::checkbox);
}

}  // namespace
}  // namespace shadelift::frei0r
