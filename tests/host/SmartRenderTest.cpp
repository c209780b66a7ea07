// The two-step render path: smart pre-render's rectangles and smart render.

#include <gtest/gtest.h>

#include "HostedPlugIn.h"

namespace host {

// Declared in namespace host so that EXPECT_EQ finds it for host::Rect through argument-dependent
// lookup.
bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Prints a rectangle as (left, top, right, bottom) in failure messages.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

}  // namespace host

namespace hosttest {
namespace {

// The expected rectangles are the unions of the initial rectangles with the checkout. In row 2,
// {-5, 30, 20, 90} joined with {10, 20, 50, 60} gives {-5, 20, 50, 90}. Row 3 requests past the
// layer's right edge, so the checkout is empty and the result keeps {1, 2, 3, 4}. The zero-width
// maximum {7, 7, 7, 9} counts as empty, leaving the layer.
TEST(SmartPreRender, TheInputCheckedOutIsUnitedIntoTheResult) {
    HostedPlugIn plugIn({.currentTime = 50, .timeStep = 2, .timeScale = 30});
    EffectInstance effect = plugIn.host.newInstance();
    FrameWorld layer(100, 80, host::pixelFormatArgb8);
    // The host's checkout gives the request within the layer (0, 0, 100, 80) and the layer as maximum.
    const struct {
        host::Rect requested, initialResult, initialMax, result, max;
    } cases[] = {
        {{10, 20, 50, 60}, {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 20, 50, 60}, {0, 0, 100, 80}},
        {{10, 20, 50, 60}, {-5, 30, 20, 90}, {5, 5, 200, 10}, {-5, 20, 50, 90}, {0, 0, 200, 80}},
        {{150, 20, 170, 60}, {1, 2, 3, 4}, {7, 7, 7, 9}, {1, 2, 3, 4}, {0, 0, 100, 80}},
    };
    for (const auto& c : cases) {
        const PreRenderResult result =
            plugIn.host.smartPreRender(effect, layer, c.requested, {c.initialResult, c.initialMax, 0x55, nullptr});
        EXPECT_EQ(result.command.error, host::noError);
        EXPECT_EQ(result.output.resultRect, c.result) << c.requested;
        EXPECT_EQ(result.output.maxResultRect, c.max) << c.requested;
        EXPECT_EQ(result.output.flags, 0x55);
        // The checkout is expected on layer 0 with id 0, carrying the requested rectangle and the
        // host's time, step and scale exactly as given at construction.
        const auto checkout = plugIn.host.services().lastLayerCheckout();
        ASSERT_TRUE(checkout.has_value());
        EXPECT_EQ(checkout->index, 0);
        EXPECT_EQ(checkout->checkoutId, 0);
        EXPECT_EQ(checkout->request.rect, c.requested);
        EXPECT_FALSE(checkout->request.preserveRgbOfZeroAlpha);
        EXPECT_EQ(checkout->time, 50);
        EXPECT_EQ(checkout->timeStep, 2);
        EXPECT_EQ(checkout->timeScale, 30u);
    }
}

TEST(SmartRender, RendersTheCheckedOutWorlds) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    // With the pass-through controls the checked-out float input must reach the output bit for
    // bit.
    passThrough.applyTo(effect);
    FrameWorld input = patternedWorld(30, 20, host::pixelFormatArgbFloat, 11);
    FrameWorld output(30, 20, host::pixelFormatArgbFloat);
    const CommandResult result = plugIn.host.smartRender(effect, input, output);
    EXPECT_EQ(result.error, host::noError);
    EXPECT_TRUE(output.samePixels(input));
}

// Retouched as the one-step render retouches it: the darker patch lighter.
TEST(SmartRender, RetouchesAsTheRenderCommandDoes) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    Controls{}.applyTo(effect);
    FrameWorld input = skinWithDarkerPatch();
    FrameWorld smart(input.width(), input.height(), host::pixelFormatArgb8);
    // Both outputs start as the same blank 8-bit world, so any difference comes from the two
    // render paths.
    FrameWorld rendered = smart;
    ASSERT_EQ(plugIn.host.smartRender(effect, input, smart).error, host::noError);
    ASSERT_EQ(plugIn.host.render(effect, input, rendered).error, host::noError);
    EXPECT_TRUE(smart.samePixels(rendered));
    const host::Pixel8 patchIn = input.pixel<host::Pixel8>(22, 18), patchOut = smart.pixel<host::Pixel8>(22, 18);
    // The patch pixel's channel sum must rise by more than 6 levels, enough to show a retouch
    // rather than rounding.
    EXPECT_GT(patchOut.red + patchOut.green + patchOut.blue, patchIn.red + patchIn.green + patchIn.blue + 6);
}

TEST(SmartRender, AFailedCheckoutEndsEitherStepWithItsError) {
    // Every layer checkout fails with error 25, which each step must hand back unchanged.
    HostedPlugIn plugIn({.checkoutError = 25});
    EffectInstance effect = plugIn.host.newInstance();
    FrameWorld input = patternedWorld(30, 20, host::pixelFormatArgb8, 12);
    FrameWorld output = patternedWorld(30, 20, host::pixelFormatArgb8, 13);
    const FrameWorld given = output;
    EXPECT_EQ(plugIn.host.smartRender(effect, input, output).error, 25);
    EXPECT_TRUE(output.samePixels(given));

    // A non-empty result with an empty maximum shows that the failed pre-render leaves both
    // rectangles as they were given.
    const host::PreRenderOutput initial{{1, 2, 3, 4}, {0, 0, 0, 0}, 0, nullptr};
    const PreRenderResult result = plugIn.host.smartPreRender(effect, input, {0, 0, 30, 20}, initial);
    EXPECT_EQ(result.command.error, 25);
    EXPECT_EQ(result.output.resultRect, initial.resultRect);
    EXPECT_EQ(result.output.maxResultRect, initial.maxResultRect);
}

}  // namespace
}  // namespace hosttest
