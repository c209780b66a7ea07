#pragma once
// The effect's description resource (PiPL, id 16000): what the host learns
// before it calls the plug-in. Its flags and version are the resource's own;
// global set-up reports others.

#include "PiplEncoding.h"
#include "platform/EffectHost.h"

namespace shadelift {

namespace effect_description {

constexpr int32_t globalOutFlags =
    host::outFlagForceRerender | host::outFlagPixelIndependent | host::outFlagUseOutputExtent;
constexpr int32_t globalOutFlags2 = host::outFlag2NoSequenceDataCloneForRender | host::outFlag2FloatColourAware |
                                    host::outFlag2SupportsSmartRender | host::outFlag2DoesNotNeedEmptyPixels;

constexpr std::array<pipl::Property, 12> properties{{
    {"kind", pipl::PropertyData{}.fourCharCode("eFKT")},
    {"name", pipl::PropertyData{}.lengthPrefixed("Shadelift Plug-in")},
    {"catg", pipl::PropertyData{}.lengthPrefixed("Kestrova")},
    {"8664", pipl::PropertyData{}.zeroTerminated("EntryPointFunc")},
    {"ePVR", pipl::PropertyData{}.u16(2).u16(0)},
    {"eSVR", pipl::PropertyData{}.u16(13).u16(27)},
    {"eVER", pipl::PropertyData{}.u32(host::packVersion(1, 0, 0, 0, 1))},
    {"eINF", pipl::PropertyData{}.u16(0)},
    {"eGLO", pipl::PropertyData{}.u32(globalOutFlags)},
    {"eGL2", pipl::PropertyData{}.u32(globalOutFlags2)},
    {"eMNA", pipl::PropertyData{}.lengthPrefixed("Shadelift Plug-in")},
    {"aeFL", pipl::PropertyData{}.u32(8)},
}};

}  // namespace effect_description

constexpr auto effectDescription =
    pipl::encode<pipl::encodedSize(effect_description::properties)>(effect_description::properties);

}  // namespace shadelift
