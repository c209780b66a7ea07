/*
 * Provides the host callback tables that the plug-in calls into. Each callback is a static member
 * of Callbacks and reaches the single live HostServices through the process-wide activeServices
 * pointer. The constructor claims that pointer and the destructor clears it, so a HostServices
 * must exist before any callback runs. acquireSuite hands out the suites from a table, and
 * options_ can withhold a suite or make a chosen call fail. The callbacks record what the plug-in
 * does: its declared parameters, the texts it draws, the drawing objects it holds and its last
 * layer checkout. Those records are guarded by recordsLock_ and read back through the accessors at
 * the end.
 */
#include "HostServices.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "FrameWorld.h"
#include "HostFailure.h"

namespace host {
// The host's drawing objects: the drawing, its supplier and surface, and what the supplier makes.
struct DrawingObject {
    // kind tells the fixed objects apart from the brushes and fonts that the supplier makes. Only
    // a brush uses colour and only a font uses fontSize.
    enum class Kind { drawing, supplier, surface, brush, font } kind;
    ColorRgba colour;
    float fontSize;
};
}  // namespace host

namespace standin {

namespace {

// Null whenever no HostServices exists; at most one is set at a time.
std::atomic<HostServices*> activeServices{nullptr};

constexpr float defaultFontSize = 12.0f;

// The drawing, supplier and surface are single static objects that the callbacks recognise by
// address. Only brushes and fonts are allocated on the heap.
host::DrawingObject drawingObject{host::DrawingObject::Kind::drawing, {}, 0.0f};
host::DrawingObject supplierObject{host::DrawingObject::Kind::supplier, {}, 0.0f};
host::DrawingObject surfaceObject{host::DrawingObject::Kind::surface, {}, 0.0f};

// No exception crosses back into the plug-in: the host answers with a code.
template <typename Function>
host::ErrorCode guarded(Function&& function) {
    // A std::bad_alloc becomes outOfMemory. Every other exception, including a HostFailure,
    // becomes badCallbackParameter.
    try {
        return function();
    } catch (const std::bad_alloc&) {
        return host::outOfMemory;
    } catch (...) {
        return host::badCallbackParameter;
    }
}

// hostWorld is filled in only by FrameWorld::bind, so this works only for worlds a FrameWorld
// owns. A null world gives null.
const FrameWorld* frameOf(const host::World* world) {
    return world ? static_cast<const FrameWorld*>(world->hostWorld) : nullptr;
}

struct KnownSuite {
    const char* name;
    int32_t version;
    const void* suite;
};

// Uses each suite type's static name and version as its key in the table.
template <typename Suite>
constexpr KnownSuite known(const Suite& suite) {
    return {Suite::name, Suite::version, &suite};
}

// For example, {0, 0, 100, 50} and {80, 40, 200, 90} give {80, 40, 100, 50}. Rectangles that do
// not overlap give left > right or top > bottom.
host::Rect intersection(const host::Rect& a, const host::Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

}  // namespace

struct HostServices::Callbacks {
    // Dereferences the active pointer unchecked, so it may only be called while a HostServices
    // exists.
    static HostServices& host() { return *activeServices.load(); }

    // *suite is cleared first, so every failure leaves null behind. A withheld name is refused
    // before the table is searched, even when the table has it. A match needs both the exact
    // version and the exact name. Each success increments outstandingSuites_, and releaseSuite
    // decrements it.
    static host::ErrorCode acquireSuite(const char* name, int32_t version, const void** suite) {
        return guarded([&] {
            *suite = nullptr;
            if (host().options_.withheldSuites.count(name)) return suiteNotProvided;
            for (const auto& known : suites)
                if (version == known.version && std::strcmp(name, known.name) == 0) {
                    *suite = known.suite;
                    ++host().outstandingSuites_;
                    return host::noError;
                }
            return suiteNotProvided;
        });
    }

    static host::ErrorCode releaseSuite(const char*, int32_t) {
        --host().outstandingSuites_;
        return host::noError;
    }

    // Writes at most returnMessageCapacity bytes, including the terminator. Like vsnprintf, it
    // returns the length the full text would have had, which exceeds the capacity when the text
    // was cut.
    static int32_t formatPrint(char* buffer, const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(buffer, host::returnMessageCapacity, format, arguments);
        va_end(arguments);
        return written;
    }

    // This host has no window, so the answer is always null with success.
    static host::ErrorCode getMainWindow(host::WindowHandle* window) {
        *window = nullptr;
        return host::noError;
    }

    static host::ErrorCode getPixelFormat(const host::World* world, host::PixelFormat* format) {
        const FrameWorld* frame = frameOf(world);
        if (!frame) return host::badCallbackParameter;
        *format = frame->format();
        return host::noError;
    }

    // Whole worlds of one size and format only.
    static host::ErrorCode copyWorld(host::EffectRef, const host::World* source, host::World* destination,
                                     const host::Rect* sourceRect, const host::Rect* destinationRect) {
        // Only whole worlds of the same size and format are copied; any rectangle is refused. Rows
        // are copied without their padding.
        const FrameWorld* from = frameOf(source);
        auto* to = const_cast<FrameWorld*>(frameOf(destination));
        if (!from || !to || sourceRect || destinationRect || from->format() != to->format() ||
            from->width() != to->width() || from->height() != to->height())
            return host::badCallbackParameter;
        for (int32_t y = 0; y < from->height(); ++y)
            std::memcpy(to->row(y), from->row(y), static_cast<size_t>(from->width()) * from->pixelBytes());
        return host::noError;
    }

    // Every destination pixel once, in bands of rows on several threads.
    static host::ErrorCode iterate(const host::InData*, int32_t, int32_t, host::World* source, const host::Rect* area,
                                   void* reference, host::IteratePixelFunction function, host::World* destination) {
        // The checks before gate_.pass() refuse a null function, any area and mismatched worlds,
        // and do so before any pixel is visited.
        return guarded([&] {
            auto* from = const_cast<FrameWorld*>(frameOf(source));
            auto* to = const_cast<FrameWorld*>(frameOf(destination));
            if (!from || !to || area || !function || from->format() != to->format() ||
                from->width() != to->width() || from->height() != to->height())
                return host::badCallbackParameter;
            host().gate_.pass();
            // Never more bands than rows: 4 threads over a 3-row world give 3 bands.
            const int32_t bands = std::clamp(host().options_.iterateThreads, 1, to->height());
            std::atomic<host::ErrorCode> firstError{host::noError};
            auto runBand = [&](int32_t band) {
                const size_t pixelBytes = to->pixelBytes();
                // Band k takes rows k, k + bands and so on. With 4 bands, band 1 takes rows 1, 5,
                // 9 and onward.
                for (int32_t y = band; y < to->height(); y += bands) {
                    const uint8_t* in = from->row(y);
                    uint8_t* out = to->row(y);
                    for (int32_t x = 0; x < to->width(); ++x)
                        if (const host::ErrorCode error =
                                function(reference, x, y, in + x * pixelBytes, out + x * pixelBytes)) {
                            host::ErrorCode none = host::noError;
                            // Only the first nonzero error is kept. A band stops at its own error
                            // while the other bands run on.
                            firstError.compare_exchange_strong(none, error);
                            return;
                        }
                }
            };
            std::vector<std::thread> threads;
            try {
                for (int32_t band = 1; band < bands; ++band) threads.emplace_back(runBand, band);
            } catch (...) {
                for (std::thread& thread : threads) thread.join();
                throw;
            }
            // The calling thread works on band 0 itself, so one band needs no extra thread.
            runBand(0);
            for (std::thread& thread : threads) thread.join();
            return firstError.load();
        });
    }

    static host::ErrorCode getCurrentExtraCursor(int32_t* cursor) {
        *cursor = host().extraCursor_.load();
        return host::noError;
    }

    static host::ErrorCode setCurrentExtraCursor(int32_t cursor) {
        host().extraCursor_.store(cursor);
        return host::noError;
    }

    // The configured name is compared with the callback's own name, so the empty default matches
    // none of them.
    static bool fails(const char* call) { return host().options_.failingDrawingCall == call; }

    static host::ErrorCode getDrawingReference(host::ContextHandle context, host::DrawingRef* drawing) {
        // An injected failure is returned before the arguments are checked, so it wins even when
        // the arguments are bad.
        if (fails("getDrawingReference")) return host().options_.drawingError;
        if (!context) return host::badCallbackParameter;
        *drawing = &drawingObject;
        return host::noError;
    }

    static host::ErrorCode getSupplier(host::DrawingRef drawing, host::SupplierRef* supplier) {
        if (fails("getSupplier")) return host().options_.drawingError;
        if (drawing != &drawingObject) return host::badCallbackParameter;
        *supplier = &supplierObject;
        return host::noError;
    }

    static host::ErrorCode getSurface(host::DrawingRef drawing, host::SurfaceRef* surface) {
        if (fails("getSurface")) return host().options_.drawingError;
        if (drawing != &drawingObject) return host::badCallbackParameter;
        *surface = &surfaceObject;
        return host::noError;
    }

    static host::ErrorCode make(host::DrawingObject object, host::DrawingObject** made) {
        return guarded([&] {
            HostServices& services = host();
            std::lock_guard lock(services.recordsLock_);
            // Reserving before new means push_back cannot throw after the object exists, which
            // would otherwise leak it.
            services.drawingObjects_.reserve(services.drawingObjects_.size() + 1);
            *made = new host::DrawingObject(object);
            services.drawingObjects_.push_back(*made);
            return host::noError;
        });
    }

    static host::ErrorCode newBrush(host::SupplierRef supplier, const host::ColorRgba* colour,
                                    host::BrushRef* brush) {
        if (fails("newBrush")) return host().options_.drawingError;
        if (supplier != &supplierObject || !colour) return host::badCallbackParameter;
        return make({host::DrawingObject::Kind::brush, *colour, 0.0f}, brush);
    }

    static host::ErrorCode getDefaultFontSize(host::SupplierRef supplier, float* size) {
        if (fails("getDefaultFontSize")) return host().options_.drawingError;
        if (supplier != &supplierObject) return host::badCallbackParameter;
        *size = defaultFontSize;
        return host::noError;
    }

    static host::ErrorCode newDefaultFont(host::SupplierRef supplier, float size, host::FontRef* font) {
        if (fails("newDefaultFont")) return host().options_.drawingError;
        if (supplier != &supplierObject) return host::badCallbackParameter;
        return make({host::DrawingObject::Kind::font, {}, size}, font);
    }

    // Only objects made by make are found. The static drawing, supplier and surface, and any
    // object released twice, give badCallbackParameter.
    static host::ErrorCode releaseObject(host::DrawingObject* object) {
        HostServices& services = host();
        std::lock_guard lock(services.recordsLock_);
        const auto found = std::find(services.drawingObjects_.begin(), services.drawingObjects_.end(), object);
        if (found == services.drawingObjects_.end()) return host::badCallbackParameter;
        delete object;
        services.drawingObjects_.erase(found);
        return host::noError;
    }

    static host::ErrorCode drawString(host::SurfaceRef surface, host::BrushRef brush, host::FontRef font,
                                      const char16_t* text, const host::PointF* origin,
                                      host::TextAlignment alignment, host::TextTruncation truncation, float) {
        if (fails("drawString")) return host().options_.drawingError;
        // The recorded colour and font size are read straight from the brush and font objects
        // passed in.
        if (surface != &surfaceObject || !brush || !font || !text || !origin) return host::badCallbackParameter;
        return guarded([&] {
            HostServices& services = host();
            std::lock_guard lock(services.recordsLock_);
            services.drawn_.push_back({text, *origin, brush->colour, font->fontSize, alignment, truncation});
            return host::noError;
        });
    }

    // Declarations are appended; the refused one is not kept.
    static host::ErrorCode addParam(host::EffectRef, int32_t index, const host::ParamDef* definition) {
        // definitionsOffered_ counts every call from 1, including those refused for bad arguments.
        // With refusedDefinition 2, the second call returns refusalError. Only index -1, which
        // appends, is accepted. The label and choices texts are copied into strings owned by the
        // record.
        return guarded([&] {
            HostServices& services = host();
            std::lock_guard lock(services.recordsLock_);
            if (++services.definitionsOffered_ == services.options_.refusedDefinition)
                return services.options_.refusalError;
            if (index != -1 || !definition) return host::badCallbackParameter;
            DeclaredParameter declared{*definition, {}, {}};
            if (definition->type == host::ParamType::checkbox && definition->u.checkbox.label)
                declared.label = definition->u.checkbox.label;
            if (definition->type == host::ParamType::popup && definition->u.popup.choices)
                declared.choices = definition->u.popup.choices;
            services.declared_.push_back(std::move(declared));
            return host::noError;
        });
    }

    // The input layer covers its world; the result is the part of the request inside it.
    static host::ErrorCode checkoutLayer(host::EffectRef effect, int32_t index, int32_t checkoutId,
                                         const host::RenderRequest* request, int32_t time, int32_t timeStep,
                                         uint32_t timeScale, host::CheckoutResult* result) {
        // An injected checkout error is returned before anything else. Only layer 0 exists, and it
        // is the instance's input world.
        HostServices& services = host();
        if (services.options_.checkoutError != host::noError) return services.options_.checkoutError;
        const host::World* layer = EffectInstance::of(effect).input;
        if (!layer || !request || !result || index != 0) return host::badCallbackParameter;
        const host::Rect bounds{0, 0, layer->width, layer->height};
        // For example, a request of {-10, 0, 50, 50} on a 40 x 30 layer gives {0, 0, 40, 30}.
        result->resultRect = intersection(request->rect, bounds);
        result->maxResultRect = bounds;
        // The lock covers only the record of the call; the result fields were written before it.
        std::lock_guard lock(services.recordsLock_);
        services.lastCheckout_ = LayerCheckout{index, checkoutId, *request, time, timeStep, timeScale};
        return host::noError;
    }

    static host::ErrorCode checkoutLayerPixels(host::EffectRef effect, int32_t, host::World** pixels) {
        if (host().options_.checkoutError != host::noError) return host().options_.checkoutError;
        *pixels = EffectInstance::of(effect).input;
        // A command with no input world gives badCallbackParameter, though *pixels has already
        // been set to null.
        return *pixels ? host::noError : host::badCallbackParameter;
    }

    static host::ErrorCode checkoutOutput(host::EffectRef effect, host::World** output) {
        if (host().options_.checkoutError != host::noError) return host().options_.checkoutError;
        *output = EffectInstance::of(effect).output;
        return *output ? host::noError : host::badCallbackParameter;
    }

    static const host::AnsiSuite1 ansi;
    static const host::UtilitySuite3 utility;
    static const host::WorldSuite2 world;
    static const host::Iterate8Suite2 iterate8;
    static const host::PluginHelperSuite2 helper;
    static const host::EffectCustomUiSuite1 customUi;
    static const host::DrawSuite1 draw;
    static const host::SupplierSuite1 supplier;
    static const host::SurfaceSuite2 surface;
    static const host::PathSuite1 path;
    // The table of suites that acquireSuite searches. Its size of 10 must match the number of
    // entries given below.
    static const KnownSuite suites[10];

    static const host::BasicSuite basic;
    static const host::UtilityCallbacks utilityCallbacks;
    static const host::PreRenderCallbacks preRender;
    static const host::SmartRenderCallbacks smartRender;
};

const host::AnsiSuite1 HostServices::Callbacks::ansi{&formatPrint};
const host::UtilitySuite3 HostServices::Callbacks::utility{&getMainWindow};
const host::WorldSuite2 HostServices::Callbacks::world{&getPixelFormat};
const host::Iterate8Suite2 HostServices::Callbacks::iterate8{&iterate};
const host::PluginHelperSuite2 HostServices::Callbacks::helper{&getCurrentExtraCursor, &setCurrentExtraCursor};
const host::EffectCustomUiSuite1 HostServices::Callbacks::customUi{&getDrawingReference};
const host::DrawSuite1 HostServices::Callbacks::draw{&getSupplier, &getSurface};
const host::SupplierSuite1 HostServices::Callbacks::supplier{&newBrush, &getDefaultFontSize, &newDefaultFont,
                                                             &releaseObject};
const host::SurfaceSuite2 HostServices::Callbacks::surface{&drawString};
const host::PathSuite1 HostServices::Callbacks::path{};
// acquireSuite returns the first entry whose name and version both match.
const KnownSuite HostServices::Callbacks::suites[10] = {
    known(ansi), known(utility),  known(world),   known(iterate8), known(helper),
    known(customUi), known(draw), known(supplier), known(surface), known(path),
};
const host::BasicSuite HostServices::Callbacks::basic{&acquireSuite, &releaseSuite};
const host::UtilityCallbacks HostServices::Callbacks::utilityCallbacks{&formatPrint, &copyWorld};
const host::PreRenderCallbacks HostServices::Callbacks::preRender{&checkoutLayer};
const host::SmartRenderCallbacks HostServices::Callbacks::smartRender{&checkoutLayerPixels, &checkoutOutput};

HostServices::HostServices(HostOptions options) : options_(std::move(options)) {
    HostServices* none = nullptr;
    // The compare-exchange succeeds only when no HostServices is active. A second one throws and
    // leaves the first in place.
    if (!activeServices.compare_exchange_strong(none, this))
        throw HostFailure("another stand-in host is active in this process");
}

HostServices::~HostServices() {
    // Frees every brush and font the plug-in never released, then lets a new HostServices be
    // constructed.
    for (host::DrawingObject* object : drawingObjects_) delete object;
    activeServices.store(nullptr);
}

const host::BasicSuite* HostServices::basicSuite() const { return &Callbacks::basic; }

const host::UtilityCallbacks* HostServices::utilityCallbacks() const { return &Callbacks::utilityCallbacks; }

host::InteractCallbacks HostServices::interactCallbacks() const { return {&Callbacks::addParam}; }

const host::PreRenderCallbacks* HostServices::preRenderCallbacks() const { return &Callbacks::preRender; }

const host::SmartRenderCallbacks* HostServices::smartRenderCallbacks() const { return &Callbacks::smartRender; }

// Resets the offer count so that refusedDefinition counts again from 1 in the next round of
// declarations. Leaves the record empty.
std::vector<DeclaredParameter> HostServices::takeDeclaredParameters() {
    std::lock_guard lock(recordsLock_);
    definitionsOffered_ = 0;
    return std::exchange(declared_, {});
}

// Returns a copy made under the lock, so callbacks still drawing cannot change it afterwards.
std::vector<DrawnText> HostServices::drawnTexts() const {
    std::lock_guard lock(recordsLock_);
    return drawn_;
}

size_t HostServices::liveDrawingObjects() const {
    std::lock_guard lock(recordsLock_);
    return drawingObjects_.size();
}

std::optional<LayerCheckout> HostServices::lastLayerCheckout() const {
    std::lock_guard lock(recordsLock_);
    return lastCheckout_;
}

}  // namespace standin
