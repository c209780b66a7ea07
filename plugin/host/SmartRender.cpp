/*
 * Serves the two-step render. Pre-render checks out input layer 0 for the host's requested area
 * and widens the reported result rectangles by the checkout's. Smart render checks out that
 * layer's pixels and the output world under the same checkout id and hands them to the ordinary
 * render.
 */
#include "SmartRender.h"

#include <algorithm>

#include "HostError.h"
#include "RenderPath.h"

namespace shadelift {

namespace {
constexpr int32_t inputLayer = 0;
// Pre-render and smart render must use the same id, because the pixels are fetched by it.
constexpr int32_t inputCheckoutId = 0;

bool isEmpty(const host::Rect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }
}  // namespace

void uniteRect(host::Rect& destination, const host::Rect& source) {
    if (isEmpty(destination)) {
        destination = source;
    } else if (!isEmpty(source)) {
        // With left 0, top 0, right 100, bottom 50 and a source of 50, 20, 200, 80, the result is
        // 0, 0, 200, 80.
        destination = {std::min(destination.left, source.left), std::min(destination.top, source.top),
                       std::max(destination.right, source.right), std::max(destination.bottom, source.bottom)};
    }
}

host::ErrorCode smartPreRender(const host::InData& inData, host::PreRenderExtra& extra) {
    host::PreRenderOutput& output = required(extra.output, "pre-render output");
    host::RenderRequest request = required(extra.input, "pre-render input").outputRequest;
    // Only the copy is changed; the host's own request stays as it was.
    request.preserveRgbOfZeroAlpha = false;
    host::CheckoutResult checkout{};
    const host::ErrorCode error =
        required(extra.callbacks, "pre-render callbacks")
            .checkoutLayer(inData.effectRef, inputLayer, inputCheckoutId, &request, inData.currentTime,
                           inData.timeStep, inData.timeScale, &checkout);
    if (error == host::noError) {
        uniteRect(output.resultRect, checkout.resultRect);
        uniteRect(output.maxResultRect, checkout.maxResultRect);
    }
    return error;
}

host::ErrorCode smartRender(const host::InData& inData, host::ParamDef* params[], host::SmartRenderExtra& extra) {
    const host::SmartRenderCallbacks& callbacks = required(extra.callbacks, "smart-render callbacks");
    host::World* input = nullptr;
    host::World* output = nullptr;
    host::ErrorCode error = callbacks.checkoutLayerPixels(inData.effectRef, inputCheckoutId, &input);
    if (error == host::noError) error = callbacks.checkoutOutput(inData.effectRef, &output);
    // The output is checked out only after the input checkout succeeded.
    if (error != host::noError) return error;
    return render(inData, required(input, "input world"), params, required(output, "output world"));
}

}  // namespace shadelift
