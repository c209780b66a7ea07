#pragma once
// The video editor's effect interface as the plug-in uses it, declared in our
// own words: command selectors, the in-data and out-data records, parameter
// definitions, worlds, the suites and the callbacks. Everything the plug-in
// knows of its host is here, so that a build against the real host swaps this
// one header for the host's own declarations.

#include <cstdint>
#include <string_view>

namespace host {

using ErrorCode = int32_t;
constexpr ErrorCode noError = 0;
constexpr ErrorCode outOfMemory = 4;
constexpr ErrorCode internalStructureDamaged = 512;
constexpr ErrorCode badCallbackParameter = 516;

// The commands the host sends to the entry point.
enum class Command : int32_t {
    about = 0,
    globalSetup = 1,
    globalSetdown = 3,
    paramsSetup = 4,
    render = 11,
    userChangedParam = 13,
    updateParamsUi = 14,
    event = 15,
    smartPreRender = 23,
    smartRender = 24,
};

// The host's version packing, as the effect reports its own version.
constexpr uint32_t packVersion(uint32_t version, uint32_t subversion, uint32_t fixLevel, uint32_t stage,
                               uint32_t build) {
    return version << 19 | subversion << 15 | fixLevel << 11 | stage << 9 | build;
}

// A four-character code with its first character in the high byte.
constexpr uint32_t fourCharCode(std::string_view characters) {
    uint32_t value = 0;
    for (char c : characters) value = value << 8 | static_cast<uint8_t>(c);
    return value;
}

constexpr int32_t premiereAppId = static_cast<int32_t>(fourCharCode("PrMr"));

// Out flags.
constexpr int32_t outFlagUseOutputExtent = 0x00000040;
constexpr int32_t outFlagDisplayErrorMessage = 0x00000100;
constexpr int32_t outFlagPixelIndependent = 0x00000400;
constexpr int32_t outFlagRefreshUi = 0x00020000;
constexpr int32_t outFlagForceRerender = 0x00400000;
constexpr int32_t outFlagDeepColourAware = 0x02000000;
constexpr int32_t outFlagSendUpdateParamsUi = 0x04000000;
// Out flags 2.
constexpr int32_t outFlag2DoesNotNeedEmptyPixels = 0x00000040;
constexpr int32_t outFlag2RevealsZeroAlpha = 0x00000080;
constexpr int32_t outFlag2SupportsSmartRender = 0x00000400;
constexpr int32_t outFlag2FloatColourAware = 0x00001000;
constexpr int32_t outFlag2NoSequenceDataCloneForRender = 0x00008000;

struct Rect {
    int32_t left, top, right, bottom;
};

// Pixel formats as the world suite reports them: four characters, first in the low byte.
using PixelFormat = uint32_t;
constexpr PixelFormat pixelFormatArgb8 = 0x62677261;      // 'argb'
constexpr PixelFormat pixelFormatArgb16 = 0x36316561;     // 'ae16'
constexpr PixelFormat pixelFormatArgbFloat = 0x32336561;  // 'ae32'
constexpr PixelFormat pixelFormatBad = 0x66646162;        // 'badf'

// Pixels in memory order. 16-bit channels run from 0 to 32768, float ones from 0.0 to 1.0.
struct Pixel8 {
    uint8_t alpha, red, green, blue;
};
struct Pixel16 {
    uint16_t alpha, red, green, blue;
};
struct PixelFloat {
    float alpha, red, green, blue;
};

// A frame buffer: rows of `width` pixels, `rowBytes` apart.
struct World {
    void* data;
    int64_t rowBytes;
    int32_t width, height;
    Rect extentHint;
    const void* hostWorld;  // the host's own record of the world
};

// The effect instance a command is for; only the host looks inside.
struct OpaqueEffect;
using EffectRef = OpaqueEffect*;

// Parameters.
enum class ParamType : int32_t { layer = 0, slider = 1, checkbox = 4, popup = 7, floatSlider = 10 };
constexpr int32_t uiFlagNoEcwUi = 8;  // no control in the effect-controls panel

struct LayerDef {
    World world;
    int32_t defaultLayer;  // -1: the effect's own layer
};

struct SliderDef {
    int32_t value;
    int32_t validMin, validMax;
    int32_t sliderMin, sliderMax;
    int32_t defaultValue;
};

struct FloatSliderDef {
    double value;
    float validMin, validMax;
    float sliderMin, sliderMax;
    double defaultValue;
    int16_t precision;
    int16_t displayFlags;
    float curveTolerance;
    uint32_t sliderFlags;
};

struct CheckboxDef {
    int32_t value;
    int32_t defaultValue;
    const char* label;
};

struct PopupDef {
    int32_t value;  // 1-based
    int32_t choiceCount;
    int32_t defaultValue;
    const char* choices;  // "A|B|C"
};

union ParamValue {
    LayerDef layer;
    SliderDef slider;
    FloatSliderDef floatSlider;
    CheckboxDef checkbox;
    PopupDef popup;
};

constexpr int32_t paramNameCapacity = 32;

struct ParamDef {
    int32_t id;
    int32_t uiFlags;
    ParamType type;
    char name[paramNameCapacity];
    int32_t flags;
    ParamValue u;
};

// The host's array of parameter records for one command: entry 0 is the input layer.
using ParamList = ParamDef* const*;

// Suites, acquired by name and version from the basic suite.
struct BasicSuite {
    ErrorCode (*acquireSuite)(const char* name, int32_t version, const void** suite);
    ErrorCode (*releaseSuite)(const char* name, int32_t version);
};

// Formatted print into a buffer of returnMessageCapacity characters.
using FormatPrint = int32_t (*)(char* buffer, const char* format, ...);

struct AnsiSuite1 {
    static constexpr const char* name = "PF ANSI Suite";
    static constexpr int32_t version = 1;
    FormatPrint formatPrint;
};

using WindowHandle = void*;

struct UtilitySuite3 {
    static constexpr const char* name = "AEGP Utility Suite";
    static constexpr int32_t version = 3;
    ErrorCode (*getMainWindow)(WindowHandle* window);  // none when the host has no window
};

struct WorldSuite2 {
    static constexpr const char* name = "PF World Suite";
    static constexpr int32_t version = 2;
    ErrorCode (*getPixelFormat)(const World* world, PixelFormat* format);
};

// Called once per destination pixel with the pixels in the world's own depth.
using IteratePixelFunction = ErrorCode (*)(void* reference, int32_t x, int32_t y, const void* inPixel,
                                           void* outPixel);

struct InData;

struct Iterate8Suite2 {
    static constexpr const char* name = "PF Iterate8 Suite";
    static constexpr int32_t version = 2;
    // A null area means the whole destination world.
    ErrorCode (*iterate)(const InData* inData, int32_t progressBase, int32_t progressFinal, World* source,
                         const Rect* area, void* reference, IteratePixelFunction function, World* destination);
};

struct PluginHelperSuite2 {
    static constexpr const char* name = "AE Plugin Helper Suite2";
    static constexpr int32_t version = 2;
    ErrorCode (*getCurrentExtraCursor)(int32_t* cursor);
    ErrorCode (*setCurrentExtraCursor)(int32_t cursor);
};

// Drawing objects, made and released through the supplier.
struct DrawingObject;
using DrawingRef = DrawingObject*;
using SupplierRef = DrawingObject*;
using SurfaceRef = DrawingObject*;
using BrushRef = DrawingObject*;
using FontRef = DrawingObject*;

struct ContextRecord;
using ContextHandle = ContextRecord*;

struct PointF {
    float x, y;
};

struct ColorRgba {
    float red, green, blue, alpha;
};

enum class TextAlignment : int32_t { defaultAlignment = 0, left = 1, centre = 2, right = 3 };
enum class TextTruncation : int32_t { none = 0, endEllipsis = 1 };

struct EffectCustomUiSuite1 {
    static constexpr const char* name = "PF Effect Custom UI Suite";
    static constexpr int32_t version = 1;
    ErrorCode (*getDrawingReference)(ContextHandle context, DrawingRef* drawing);
};

struct DrawSuite1 {
    static constexpr const char* name = "DRAWBOT Draw Suite";
    static constexpr int32_t version = 1;
    ErrorCode (*getSupplier)(DrawingRef drawing, SupplierRef* supplier);
    ErrorCode (*getSurface)(DrawingRef drawing, SurfaceRef* surface);
};

struct SupplierSuite1 {
    static constexpr const char* name = "DRAWBOT Supplier Suite";
    static constexpr int32_t version = 1;
    ErrorCode (*newBrush)(SupplierRef supplier, const ColorRgba* colour, BrushRef* brush);
    ErrorCode (*getDefaultFontSize)(SupplierRef supplier, float* size);
    ErrorCode (*newDefaultFont)(SupplierRef supplier, float size, FontRef* font);
    ErrorCode (*releaseObject)(DrawingObject* object);
};

struct SurfaceSuite2 {
    static constexpr const char* name = "DRAWBOT Surface Suite";
    static constexpr int32_t version = 2;
    ErrorCode (*drawString)(SurfaceRef surface, BrushRef brush, FontRef font, const char16_t* text,
                            const PointF* origin, TextAlignment alignment, TextTruncation truncation,
                            float truncationWidth);
};

// Acquired by the draw event with the others; none of its functions are called.
struct PathSuite1 {
    static constexpr const char* name = "DRAWBOT Path Suite";
    static constexpr int32_t version = 1;
};

// Callbacks in the in data.
struct InteractCallbacks {
    // Index -1 appends the definition.
    ErrorCode (*addParam)(EffectRef effect, int32_t index, const ParamDef* definition);
};

struct UtilityCallbacks {
    FormatPrint formatPrint;
    // Null rectangles copy whole worlds.
    ErrorCode (*copyWorld)(EffectRef effect, const World* source, World* destination, const Rect* sourceRect,
                           const Rect* destinationRect);
};

struct InData {
    InteractCallbacks interact;
    const UtilityCallbacks* utils;
    EffectRef effectRef;
    int32_t appId;
    int32_t currentTime;
    int32_t timeStep;
    uint32_t timeScale;
    const BasicSuite* basicSuite;
};

constexpr int32_t returnMessageCapacity = 256;

struct OutData {
    uint32_t version;
    int32_t outFlags;
    int32_t outFlags2;
    int32_t numParams;
    char returnMessage[returnMessageCapacity];
};

// Events.
enum class EventType : int32_t { none = 0, click = 2, drag = 3, draw = 4, adjustCursor = 9 };
enum class WindowType : int32_t { none = 0, effect = 2 };
enum class EffectArea : int32_t { none = 0, title = 1, control = 2 };

constexpr uint32_t eventOutHandled = 0x1;
constexpr uint32_t eventOutAlwaysUpdate = 0x2;

struct ContextRecord {
    WindowType windowType;
};

struct Point {
    int32_t h, v;
};

struct ClickEvent {
    Point screenPoint;
    int32_t modifiers;
    int32_t numClicks;
    int32_t sendDrag;  // the plug-in asks for the drag events of this click
    int64_t continueRefcon[4];
};

struct DrawEvent {
    Rect updateRect;
};

struct AdjustCursorEvent {
    Point screenPoint;
    int32_t modifiers;
};

union EventUnion {
    ClickEvent click;
    DrawEvent draw;
    AdjustCursorEvent adjustCursor;
};

struct EventExtra {
    ContextHandle context;
    EventType eventType;
    EventUnion u;
    EffectArea effectArea;
    Rect currentFrame;  // the control's frame
    int32_t cursor;     // the cursor to show, named by the adjust-cursor event
    uint32_t outFlags;
};

// Smart pre-render and smart render.
struct RenderRequest {
    Rect rect;
    int32_t field;
    int32_t channelMask;
    bool preserveRgbOfZeroAlpha;
};

struct CheckoutResult {
    Rect resultRect;
    Rect maxResultRect;
};

struct PreRenderInput {
    RenderRequest outputRequest;
    int16_t bitDepth;
};

struct PreRenderOutput {
    Rect resultRect;
    Rect maxResultRect;
    int32_t flags;
    void* preRenderData;
};

struct PreRenderCallbacks {
    ErrorCode (*checkoutLayer)(EffectRef effect, int32_t index, int32_t checkoutId, const RenderRequest* request,
                               int32_t time, int32_t timeStep, uint32_t timeScale, CheckoutResult* result);
};

struct PreRenderExtra {
    PreRenderInput* input;
    PreRenderOutput* output;
    const PreRenderCallbacks* callbacks;
};

struct SmartRenderCallbacks {
    ErrorCode (*checkoutLayerPixels)(EffectRef effect, int32_t checkoutId, World** pixels);
    ErrorCode (*checkoutOutput)(EffectRef effect, World** output);
};

struct SmartRenderExtra {
    int16_t bitDepth;
    const SmartRenderCallbacks* callbacks;
};

// The plug-in's one export.
using EntryPointFunction = ErrorCode (*)(int32_t command, InData* inData, OutData* outData, ParamDef* params[],
                                         World* output, void* extra);

}  // namespace host
