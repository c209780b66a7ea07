#include "platform/Window.h"

namespace platform {

// A process here has no windowing system to ask.
WindowHandle foregroundWindow() { return nullptr; }

}  // namespace platform
