#pragma once
// Top-level windows: the stand-in for GetForegroundWindow.

namespace platform {

using WindowHandle = void*;

// The window the user works in; null where the platform has no such window.
WindowHandle foregroundWindow();

}  // namespace platform
