/*
 * Gives the system's current foreground window as the platform's window handle.
 */
#include "platform/Window.h"

#include <windows.h>

namespace platform {

WindowHandle foregroundWindow() { return GetForegroundWindow(); }

}  // namespace platform
