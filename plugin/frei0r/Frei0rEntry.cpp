// The frei0r effect's exports: a filter on RGBA8888 frames whose parameters
// are the effect's visible controls. Nothing thrown leaves the library.

#include <cstdint>
#include <limits>
#include <new>

#include "Frei0rApi.h"
#include "Frei0rControls.h"
#include "Frei0rRender.h"
#include "QuietDiagnostics.h"
#include "platform/Export.h"

using shadelift::frei0r::Instance;

namespace {
constexpr int effectMajorVersion = 1;
constexpr int effectMinorVersion = 0;
}  // namespace

// The backend and the network load with the first frame, so a host that only
// lists its effects does not pay for them. The streams' filters go on here,
// before the host's threads render.
PLATFORM_EXPORT int f0r_init() {
    shadelift::frei0r::filterDiagnostics();
    return 1;
}

PLATFORM_EXPORT void f0r_deinit() {
    try {
        shadelift::frei0r::setDown();
    } catch (...) {
        // Nothing to release then.
    }
}

PLATFORM_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "Shadelift";
    info->author = "Kestrova";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = effectMajorVersion;
    info->minor_version = effectMinorVersion;
    info->num_params = shadelift::frei0r::controlCount;
    info->explanation =
        "Shadelift retouches portraits: it takes out small blemishes, spots darker or lighter than the skin "
        "around them, and keeps the face's light, the skin's texture and its features.";
}

PLATFORM_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    shadelift::frei0r::describeControl(param_index, *info);
}

PLATFORM_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    constexpr unsigned int largestSide = std::numeric_limits<int32_t>::max();
    if (width == 0 || height == 0 || width > largestSide || height > largestSide) return nullptr;
    return new (std::nothrow) Instance(static_cast<int>(width), static_cast<int>(height));
}

PLATFORM_EXPORT void f0r_destruct(f0r_instance_t instance) { delete static_cast<Instance*>(instance); }

// Doubles and booleans alike are doubles.
PLATFORM_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    static_cast<Instance*>(instance)->setControl(param_index, *static_cast<const double*>(param));
}

PLATFORM_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    *static_cast<double*>(param) = static_cast<const Instance*>(instance)->control(param_index);
}

PLATFORM_EXPORT void f0r_update(f0r_instance_t instance, double, const uint32_t* inframe, uint32_t* outframe) {
    shadelift::frei0r::renderFrame(*static_cast<Instance*>(instance), inframe, outframe);
}
