// The effect's parameters: their declaration, a fresh instance's values and
// the user-interface commands that change nothing.

#include <gtest/gtest.h>

#include <string>

#include "HostedPlugIn.h"

namespace hosttest {
namespace {

// Checks parameter set-up and the values it leaves in an instance. It covers the eight definitions
// the host records (id, type, name, flags and ranges), the numParams of 9 reported alongside them,
// a fresh instance's defaults, a host that refuses the third definition, and two commands that
// must leave values alone. nameOf and choiceOf turn host fields into strings; choiceOf picks from
// a '|'-separated list by a 1-based popup value. For example, value 2 in
// "Close-up|Half-length|Full-length" moves begin past the '|' at index 8 to 9, finds the next '|'
// at 20, and returns the 11 characters "Half-length".
std::string nameOf(const host::ParamDef& definition) { return definition.name; }

// The choice a 1-based popup value names in "A|B|C".
std::string choiceOf(const std::string& choices, int value) {
    size_t begin = 0;
    for (int i = 1; i < value; ++i) begin = choices.find('|', begin) + 1;
    return choices.substr(begin, choices.find('|', begin) - begin);
}

TEST(Parameters, SetupDeclaresEightParametersAndCountsNine) {
    HostedPlugIn plugIn({}, false);
    const CommandResult result = plugIn.host.parameterSetup();
    EXPECT_EQ(result.error, host::noError);
    // numParams reports 9, while the host records only 8 definitions.
    EXPECT_EQ(result.out.numParams, 9);
    const auto& declared = plugIn.host.declaredParameters();
    ASSERT_EQ(declared.size(), 8u);

    const struct {
        int32_t id;
        host::ParamType type;
        const char* name;
        int32_t uiFlags;
    } expected[] = {
        {1, host::ParamType::floatSlider, "Alpha", 8},  {2, host::ParamType::checkbox, "", 0},
        {3, host::ParamType::slider, "Sensitivity", 0}, {4, host::ParamType::slider, "Warmth", 0},
        {5, host::ParamType::popup, "Portrait Scale", 0}, {6, host::ParamType::popup, "Input Colorspace", 0},
        {7, host::ParamType::slider, "UpdateCrash", 8}, {8, host::ParamType::layer, "", 8},
    };
    for (size_t i = 0; i < 8; ++i) {
        const host::ParamDef& definition = declared[i].definition;
        EXPECT_EQ(definition.id, expected[i].id) << i;
        EXPECT_EQ(definition.type, expected[i].type) << i;
        EXPECT_EQ(nameOf(definition), expected[i].name) << i;
        EXPECT_EQ(definition.uiFlags, expected[i].uiFlags) << i;
        // No definition sets any flags.
        EXPECT_EQ(definition.flags, 0) << i;
    }

    const host::FloatSliderDef& alpha = declared[0].definition.u.floatSlider;
    EXPECT_EQ(alpha.validMin, 0.0f);
    EXPECT_EQ(alpha.validMax, 100.0f);
    EXPECT_EQ(alpha.sliderMin, 0.0f);
    EXPECT_EQ(alpha.sliderMax, 100.0f);
    // The default is compared as a double, unlike the float range fields above.
    EXPECT_EQ(alpha.defaultValue, 100.0);
    EXPECT_EQ(alpha.precision, 1);
    EXPECT_EQ(alpha.displayFlags, 0);
    EXPECT_EQ(alpha.curveTolerance, 0.05f);
    EXPECT_EQ(alpha.sliderFlags, 0u);
    // Indices 2, 3 and 6 hold Sensitivity, Warmth and UpdateCrash, and all three share the 0 to
    // 100 range.
    for (size_t i : {2, 3, 6}) {
        const host::SliderDef& slider = declared[i].definition.u.slider;
        EXPECT_EQ(slider.validMin, 0) << i;
        EXPECT_EQ(slider.validMax, 100) << i;
        EXPECT_EQ(slider.sliderMin, 0) << i;
        EXPECT_EQ(slider.sliderMax, 100) << i;
    }
    // The checkbox's own name is empty; its text is carried by the label instead.
    EXPECT_EQ(declared[1].label, "Show Mask");
    EXPECT_EQ(declared[4].choices, "Close-up|Half-length|Full-length");
    EXPECT_EQ(declared[4].definition.u.popup.choiceCount, 3);
    EXPECT_EQ(declared[5].choices, "Rec. 709|Log");
    EXPECT_EQ(declared[5].definition.u.popup.choiceCount, 2);
}

TEST(Parameters, AFreshInstanceHasTheDefaults) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    EXPECT_EQ(effect.parameter(1).u.floatSlider.value, 100.0);
    EXPECT_EQ(effect.parameter(2).u.checkbox.value, 0);
    EXPECT_EQ(std::string(effect.parameter(2).u.checkbox.label), "Show Mask");
    EXPECT_EQ(effect.parameter(3).u.slider.value, 75);
    EXPECT_EQ(effect.parameter(4).u.slider.value, 0);
    // Popup defaults are compared by choice text. Half-length is choice 2 and Rec. 709 is choice
    // 1, matching Controls' portraitScale 2 and inputColorspace 1.
    EXPECT_EQ(choiceOf(effect.parameter(5).u.popup.choices, effect.parameter(5).u.popup.value), "Half-length");
    EXPECT_EQ(choiceOf(effect.parameter(6).u.popup.choices, effect.parameter(6).u.popup.value), "Rec. 709");
    EXPECT_EQ(effect.parameter(7).u.slider.value, 0);
    EXPECT_EQ(effect.parameter(8).u.layer.defaultLayer, -1);
}

TEST(Parameters, AHostRefusingTheThirdDefinitionGetsItsErrorBack) {
    // The host returns error 17 when the third definition is added.
    HostedPlugIn plugIn({.refusedDefinition = 3, .refusalError = 17}, false);
    const CommandResult result = plugIn.host.parameterSetup();
    EXPECT_EQ(result.error, 17);
    // The host's error is passed back unchanged, numParams stays 0, and only the two definitions
    // before the refused one are recorded.
    EXPECT_EQ(result.out.numParams, 0);
    const auto& declared = plugIn.host.declaredParameters();
    ASSERT_EQ(declared.size(), 2u);
    EXPECT_EQ(nameOf(declared[0].definition), "Alpha");
    EXPECT_EQ(declared[1].label, "Show Mask");
}

TEST(Parameters, ParameterChangeCommandsChangeNothing) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    // A zeroed extra record, passed only in the cases that send records.
    host::EventExtra extra{};
    for (const auto command : {host::Command::userChangedParam, host::Command::updateParamsUi}) {
        // Each command is sent once with the effect, its parameters and the extra record, and once
        // with no records at all.
        for (const bool withRecords : {true, false}) {
            const CommandResult result =
                withRecords ? plugIn.host.send(static_cast<int32_t>(command), &effect, effect.parameters(), nullptr,
                                               &extra)
                            : plugIn.host.send(static_cast<int32_t>(command));
            EXPECT_EQ(result.error, host::noError);
            EXPECT_EQ(result.out.outFlags, host::outFlagRefreshUi);
            EXPECT_EQ(result.out.numParams, 0);
        }
    }
    // Sensitivity is still at its default of 75 after all four sends.
    EXPECT_EQ(effect.parameter(3).u.slider.value, 75);
}

}  // namespace
}  // namespace hosttest
