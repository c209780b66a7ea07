#pragma once
// The host's side of the effect interface: the basic suite and the suites it
// hands out, the in-data callbacks and the render callbacks, with what the
// plug-in did through them. The suites carry no context, so one set of
// services is active in the process at a time, as there is one host.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EffectInstance.h"
#include "HostOptions.h"
#include "IterateGate.h"
#include "platform/EffectHost.h"

namespace standin {

struct DrawnText {
    std::u16string text;
    host::PointF origin;
    host::ColorRgba colour;
    float fontSize;
    host::TextAlignment alignment;
    host::TextTruncation truncation;
};

struct LayerCheckout {
    int32_t index;
    int32_t checkoutId;
    host::RenderRequest request;
    int32_t time;
    int32_t timeStep;
    uint32_t timeScale;
};

class HostServices {
public:
    // Throws HostFailure while another host's services are active.
    explicit HostServices(HostOptions options);
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;
    ~HostServices();

    const HostOptions& options() const { return options_; }
    const host::BasicSuite* basicSuite() const;
    const host::UtilityCallbacks* utilityCallbacks() const;
    host::InteractCallbacks interactCallbacks() const;
    const host::PreRenderCallbacks* preRenderCallbacks() const;
    const host::SmartRenderCallbacks* smartRenderCallbacks() const;

    // What the plug-in did.
    std::vector<DeclaredParameter> takeDeclaredParameters();
    int outstandingSuites() const { return outstandingSuites_.load(); }
    int32_t extraCursor() const { return extraCursor_.load(); }
    std::vector<DrawnText> drawnTexts() const;
    size_t liveDrawingObjects() const;
    std::optional<LayerCheckout> lastLayerCheckout() const;

    IterateGate& iterateGate() { return gate_; }

private:
    struct Callbacks;
    friend struct Callbacks;

    HostOptions options_;
    std::atomic<int> outstandingSuites_{0};
    std::atomic<int32_t> extraCursor_{0};
    IterateGate gate_;

    mutable std::mutex recordsLock_;
    int definitionsOffered_ = 0;
    std::vector<DeclaredParameter> declared_;
    std::vector<DrawnText> drawn_;
    std::vector<host::DrawingObject*> drawingObjects_;
    std::optional<LayerCheckout> lastCheckout_;
};

}  // namespace standin
