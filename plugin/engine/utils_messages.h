#pragma once
// The one way the plug-in shows a problem to the user: a task-modal message
// box reading the title, ":\n" and the message.

#include <string>

namespace shadelift {

// Blocks until the user has closed the box; text that cannot be converted shows nothing.
void showMessage(const std::string& title, const std::string& message, const std::string& caption);
void showMessage(const std::string& title, const std::u16string& message, const std::string& caption);
void showMessage(const std::string& title, const std::string& message, const std::u16string& caption);

}  // namespace shadelift
