#include "utils_messages.h"

#include <thread>

#include "platform/MessageBox.h"
#include "utils_text.h"

namespace shadelift {

void showMessage(const std::string& title, const std::string& message, const std::string& caption) {
    // The box runs on a thread of its own, as the host's UI thread may be the caller.
    std::thread box([&] {
        const std::u16string text = utf8ToWide(title + ":\n" + message);
        const std::u16string wideCaption = utf8ToWide(caption);
        if (text.empty() || wideCaption.empty()) return;
        platform::showMessageBox(text, wideCaption);
    });
    box.join();
}

void showMessage(const std::string& title, const std::u16string& message, const std::string& caption) {
    showMessage(title, wideToUtf8(message), caption);
}

void showMessage(const std::string& title, const std::string& message, const std::u16string& caption) {
    showMessage(title, message, wideToUtf8(caption));
}

}  // namespace shadelift
