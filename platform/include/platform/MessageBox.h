#pragma once
// Message boxes for the user: the stand-in for the system's task-modal
// MessageBoxW. Where the system has none, a box goes to the process's message
// sink: the C function named by messageSinkSymbol when the process (a host, a
// tool or a test) exports one, else the standard error stream as one block.

#include <string>

namespace platform {

// extern "C" void shadeliftMessageSink(const char* textUtf8, const char* captionUtf8);
using MessageSink = void (*)(const char* text, const char* caption);
constexpr const char* messageSinkSymbol = "shadeliftMessageSink";

// Shows the box with an information icon and one OK button; returns when it is closed.
void showMessageBox(const std::u16string& text, const std::u16string& caption);

}  // namespace platform
