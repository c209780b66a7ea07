/*
 * Answers the host's user-interface events. A click sets a cursor and asks for drags. A drag in
 * the effect's control area stores the pointer's horizontal position. A draw paints the status
 * text, and cursor adjustment follows the modifier bits. Every event, handled or not, is flagged
 * for update.
 */
#include "EventResponder.h"

#include "DrawEvent.h"
#include "SuiteAccess.h"

namespace shadelift {

namespace {

// Cursors by the host's numbers.
constexpr int32_t clickCursor = 5;
constexpr int32_t clickExtraCursor = 14;
constexpr int32_t firstModifierCursor = 13;
constexpr int32_t secondModifierCursor = 8;
constexpr int32_t firstModifier = 0x200;
constexpr int32_t secondModifier = 0x100;

host::ErrorCode click(const host::InData& inData, host::EventExtra& event) {
    host::ErrorCode error = host::noError;
    // In the host identified as premiereAppId, the cursor goes into the event record. Elsewhere it
    // is set through the helper suite, and a host without that suite throws HostError 516.
    if (inData.appId == host::premiereAppId) {
        event.cursor = clickCursor;
    } else {
        SuiteAccess suites(inData);
        error = suites.get<host::PluginHelperSuite2>().setCurrentExtraCursor(clickExtraCursor);
    }
    // A failed cursor call leaves the click unhandled and without drags.
    if (error == host::noError) {
        event.u.click.sendDrag = 1;
        event.outFlags = host::eventOutHandled;
    }
    return error;
}

void drag(host::EventExtra& event) {
    if (event.context && event.context->windowType == host::WindowType::effect &&
        event.effectArea == host::EffectArea::control)
        event.u.click.continueRefcon[1] = event.u.click.screenPoint.h;
}

void adjustCursor(host::EventExtra& event) {
    const int32_t modifiers = event.u.adjustCursor.modifiers;
    // The first bit wins when both are set; with neither, the cursor stays as the host sent it.
    if (modifiers & firstModifier)
        event.cursor = firstModifierCursor;
    else if (modifiers & secondModifier)
        event.cursor = secondModifierCursor;
}

}  // namespace

host::ErrorCode respondToEvent(const host::InData& inData, host::OutData& outData, host::EventExtra& event) {
    host::ErrorCode error = host::noError;
    switch (event.eventType) {
        case host::EventType::click: error = click(inData, event); break;
        case host::EventType::drag: drag(event); break;
        case host::EventType::draw: error = drawStatus(inData, outData, event); break;
        case host::EventType::adjustCursor: adjustCursor(event); break;
        default: break;
    }
    event.outFlags |= host::eventOutAlwaysUpdate;
    return error;
}

}  // namespace shadelift
