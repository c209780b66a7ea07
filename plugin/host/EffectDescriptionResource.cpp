// The description resource inside the plug-in file, where the host looks for it.

#include "EffectDescription.h"
#include "platform/LibraryResource.h"

namespace {

PLATFORM_RESOURCE("PIPL", 16000) constexpr auto effectDescriptionResource = shadelift::effectDescription;

}  // namespace
