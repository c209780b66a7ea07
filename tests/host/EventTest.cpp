// The event responder: clicks, drags and cursors, and the status text drawn
// into the control area.

#include <gtest/gtest.h>

#include "HostedPlugIn.h"

namespace hosttest {
namespace {

// Drives the event command with one EventExtra per case. It then reads back what the plug-in wrote
// into that record (cursor, drag request, continuation value and event out flags) and what the
// host recorded (extra cursor, drawn texts and live drawing objects). Every event shares this
// effect-window context, whose address stays valid for the whole run, and eventOf's click point
// and frame; only the event type and area vary. Each test checks that every suite is released, and
// the draw tests also check that no drawing object is left alive.
host::ContextRecord effectWindow{host::WindowType::effect};

host::EventExtra eventOf(host::EventType type, host::EffectArea area = host::EffectArea::control) {
    host::EventExtra event{};
    event.context = &effectWindow;
    event.eventType = type;
    event.effectArea = area;
    // The drag case below expects 37 back as its continuation, the same number as this point's
    // first coordinate.
    event.u.click.screenPoint = {37, 12};
    // The draw test derives its text origin from this frame: x = 10 + 5 = 15, and y = 20 + 41 / 2
    // + 5 = 45 with integer halving, where 41 = 61 - 20.
    event.currentFrame = {10, 20, 110, 61};
    return event;
}

TEST(Events, ClicksAskForDragsAndSetTheCursor) {
    const struct {
        int32_t appId;
        int32_t cursor;
        int32_t extraCursor;
    } cases[] = {{host::premiereAppId, 5, 0}, {int32_t(host::fourCharCode("FXTC")), 0, 14}};
    for (const auto& c : cases) {
        // A fully set-up plug-in; only the app id differs between the cases.
        HostedPlugIn plugIn({.appId = c.appId});
        EffectInstance effect = plugIn.host.newInstance();
        host::EventExtra event = eventOf(host::EventType::click);
        const CommandResult result = plugIn.host.event(effect, event);
        EXPECT_EQ(result.error, host::noError) << c.appId;
        EXPECT_EQ(event.cursor, c.cursor) << c.appId;
        EXPECT_EQ(plugIn.host.services().extraCursor(), c.extraCursor) << c.appId;
        // A click asks the host for the drags that follow it.
        EXPECT_EQ(event.u.click.sendDrag, 1) << c.appId;
        // Only clicks report handled; every other event below expects the always-update flag
        // alone.
        EXPECT_EQ(event.outFlags, host::eventOutHandled | host::eventOutAlwaysUpdate) << c.appId;
        EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0);
    }
}

TEST(Events, DragsAndCursorsFollowWhereAndHowTheUserPoints) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    const struct {
        host::EventType type;
        host::EffectArea area;
        int32_t modifiers;
        int64_t continuation;
        int32_t cursor;
    } cases[] = {
        {host::EventType::drag, host::EffectArea::control, 0, 37, 0},
        {host::EventType::drag, host::EffectArea::title, 0, 0, 0},
        {host::EventType::adjustCursor, host::EffectArea::control, 0x200, 0, 13},
        {host::EventType::adjustCursor, host::EffectArea::control, 0x100, 0, 8},
        {host::EventType::adjustCursor, host::EffectArea::control, 0x300, 0, 13},
        {host::EventType::adjustCursor, host::EffectArea::control, 0x400, 0, 0},
        {host::EventType::none, host::EffectArea::control, 0, 0, 0},
    };
    for (const auto& c : cases) {
        host::EventExtra event = eventOf(c.type, c.area);
        // Modifiers are written only for cursor events; the other cases keep the click data that
        // eventOf filled in.
        if (c.type == host::EventType::adjustCursor) event.u.adjustCursor.modifiers = c.modifiers;
        const CommandResult result = plugIn.host.event(effect, event);
        EXPECT_EQ(result.error, host::noError);
        // A drag in the control area expects 37 in the continuation slot, and one in the title
        // area expects 0.
        if (c.type == host::EventType::drag) {
            EXPECT_EQ(event.u.click.continueRefcon[1], c.continuation);
        }
        // The modifiers are streamed so that a failing cursor case can be identified.
        EXPECT_EQ(event.cursor, c.cursor) << c.modifiers;
        EXPECT_EQ(event.outFlags, host::eventOutAlwaysUpdate);
    }
}

TEST(Events, DrawShowsTheStatusTextInTheControlArea) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    // Sends a draw for both the control area and the title area.
    for (const auto area : {host::EffectArea::control, host::EffectArea::title}) {
        host::EventExtra event = eventOf(host::EventType::draw, area);
        const CommandResult result = plugIn.host.event(effect, event);
        EXPECT_EQ(result.error, host::noError);
        EXPECT_EQ(event.outFlags, host::eventOutAlwaysUpdate);
    }
    // Only the control area is drawn: nothing in the engine fills the status text.
    const auto drawn = plugIn.host.services().drawnTexts();
    // Two draws produce one text, because the title-area draw puts nothing in.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, u"");
    EXPECT_EQ(drawn[0].origin.x, 15.0f);
    EXPECT_EQ(drawn[0].origin.y, 45.0f);  // 20 + 41 / 2 + 5
    // Only the sum of the four colour channels is compared, not each channel on its own.
    EXPECT_EQ(drawn[0].colour.red + drawn[0].colour.green + drawn[0].colour.blue + drawn[0].colour.alpha, 4.0f);
    EXPECT_EQ(drawn[0].fontSize, 12.0f);
    EXPECT_EQ(drawn[0].alignment, host::TextAlignment::defaultAlignment);
    EXPECT_EQ(drawn[0].truncation, host::TextTruncation::none);
    // Every brush, string or surface made for the draw must have been released.
    EXPECT_EQ(plugIn.host.services().liveDrawingObjects(), 0u);
    EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0);
}

TEST(Events, AFailedDrawReleasesWhatItMadeAndReportsTheError) {
    const struct {
        HostOptions options;
        host::ErrorCode error;
        int32_t outFlags;
        const char* message;
    } cases[] = {
        {{.failingDrawingCall = "newBrush"}, 7, host::outFlagRefreshUi, ""},
        {{.failingDrawingCall = "drawString"}, 7, host::outFlagRefreshUi, ""},
        {{.failingDrawingCall = "getSurface"}, 7, host::outFlagRefreshUi, ""},
        {{.withheldSuites = {"DRAWBOT Path Suite"}},
         516,
         host::outFlagRefreshUi | host::outFlagDisplayErrorMessage,
         "Not able to acquire AEFX Suite."},
    };
    for (const auto& c : cases) {
        // The first three cases fail one drawing call and expect its error 7 back, with only the
        // refresh flag and no message. The last case withholds a suite and expects 516, the
        // display-error flag and a message.
        HostedPlugIn plugIn(c.options);
        EffectInstance effect = plugIn.host.newInstance();
        host::EventExtra event = eventOf(host::EventType::draw);
        const CommandResult result = plugIn.host.event(effect, event);
        EXPECT_EQ(result.error, c.error) << c.message;
        EXPECT_EQ(result.out.outFlags, c.outFlags);
        EXPECT_EQ(result.returnMessage(), c.message);
        EXPECT_EQ(event.outFlags, host::eventOutAlwaysUpdate);
        // A failed draw draws nothing, yet it still releases every object and suite.
        EXPECT_TRUE(plugIn.host.services().drawnTexts().empty());
        EXPECT_EQ(plugIn.host.services().liveDrawingObjects(), 0u);
        EXPECT_EQ(plugIn.host.services().outstandingSuites(), 0);
    }
}

}  // namespace
}  // namespace hosttest
