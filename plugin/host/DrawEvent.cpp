/*
 * Handles a host custom-UI draw event by writing the engine's status text, in white with the
 * host's default font, into the effect's control area. drawStatus acquires five host suites and
 * fails the event with a return message if any is missing. It then takes the drawing, supplier and
 * surface references, each only after the previous one succeeded. drawText makes the font and
 * brush it needs and registers them with a MadeObjects, whose destructor releases them on every
 * path.
 */
#include "DrawEvent.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ShadeliftPremiere.h"
#include "SuiteAccess.h"
#include "platform/Text.h"

namespace shadelift {

namespace {

// Includes the terminator, so status text longer than 255 UTF-16 units is cut.
constexpr size_t textCapacity = 256;
constexpr int32_t textInset = 5;

// The brush and the font made for one draw, released however the draw ends.
class MadeObjects {
public:
    explicit MadeObjects(const host::SupplierSuite1& supplier) : supplier_(supplier) { objects_.reserve(2); }
    MadeObjects(const MadeObjects&) = delete;
    MadeObjects& operator=(const MadeObjects&) = delete;
    ~MadeObjects() {
        for (host::DrawingObject* object : objects_) supplier_.releaseObject(object);
    }
    // A null object, as left by a failed creation call, is not kept, so only objects that were
    // made are released.
    void keep(host::DrawingObject* object) {
        if (object) objects_.push_back(object);
    }

private:
    const host::SupplierSuite1& supplier_;
    std::vector<host::DrawingObject*> objects_;
};

void writeReturnMessage(host::OutData& outData, std::string_view message) {
    // Copies at most the capacity minus one, so the terminator always fits.
    const size_t length = message.copy(outData.returnMessage, host::returnMessageCapacity - 1);
    outData.returnMessage[length] = '\0';
}

host::ErrorCode drawText(const host::SupplierSuite1& supplier, const host::SurfaceSuite2& surface,
                         host::SupplierRef supplierRef, host::SurfaceRef surfaceRef, const host::Rect& frame,
                         MadeObjects& made) {
    float fontSize = 0.0f;
    host::ErrorCode error = supplier.getDefaultFontSize(supplierRef, &fontSize);
    host::FontRef font = nullptr;
    if (error == host::noError) error = supplier.newDefaultFont(supplierRef, fontSize, &font);
    // The font is kept before the error check, so one made before a failure is still released.
    made.keep(font);
    if (error != host::noError) return error;

    char16_t text[textCapacity] = {};
    const std::u16string status = platform::utf8ToUtf16(engineInstance().statusText());
    std::copy_n(status.begin(), std::min(status.size(), textCapacity - 1), text);

    const host::ColorRgba white{1.0f, 1.0f, 1.0f, 1.0f};
    host::BrushRef brush = nullptr;
    error = supplier.newBrush(supplierRef, &white, &brush);
    made.keep(brush);
    if (error != host::noError) return error;

    // Half the frame's height, computed in 64 bits so that bottom - top cannot overflow int32. The
    // text starts 5 units right of the left edge and 5 below the vertical middle.
    const int64_t middle = (static_cast<int64_t>(frame.bottom) - frame.top) / 2;
    const host::PointF origin{static_cast<float>(static_cast<int64_t>(frame.left) + textInset),
                              static_cast<float>(frame.top + middle + textInset)};
    return surface.drawString(surfaceRef, brush, font, text, &origin, host::TextAlignment::defaultAlignment,
                              host::TextTruncation::none, 0.0f);
}

}  // namespace

host::ErrorCode drawStatus(const host::InData& inData, host::OutData& outData, host::EventExtra& event) {
    SuiteAccess suites(inData);
    const host::DrawSuite1* draw = nullptr;
    const host::SupplierSuite1* supplier = nullptr;
    const host::SurfaceSuite2* surface = nullptr;
    const host::PathSuite1* path = nullptr;
    const host::EffectCustomUiSuite1* customUi = nullptr;
    if (suites.tryGet(draw) != host::noError || suites.tryGet(supplier) != host::noError ||
        suites.tryGet(surface) != host::noError || suites.tryGet(path) != host::noError ||
        suites.tryGet(customUi) != host::noError) {
        outData.outFlags |= host::outFlagDisplayErrorMessage;
        writeReturnMessage(outData, "Not able to acquire AEFX Suite.");
        return host::badCallbackParameter;
    }

    MadeObjects made(*supplier);
    host::DrawingRef drawing = nullptr;
    host::SupplierRef supplierRef = nullptr;
    host::SurfaceRef surfaceRef = nullptr;
    host::ErrorCode error = customUi->getDrawingReference(event.context, &drawing);
    if (error == host::noError) error = draw->getSupplier(drawing, &supplierRef);
    if (error == host::noError) error = draw->getSurface(drawing, &surfaceRef);
    // Text is drawn only for the control area; other areas still get the out flag when the
    // references were obtained.
    if (error == host::noError && event.effectArea == host::EffectArea::control)
        error = drawText(*supplier, *surface, supplierRef, surfaceRef, event.currentFrame, made);
    // The out flag is set only when every step succeeded.
    if (error == host::noError) event.outFlags = host::eventOutAlwaysUpdate;
    return error;
}

}  // namespace shadelift
