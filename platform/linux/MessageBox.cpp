/*
 * Shows a message by passing its UTF-8 text and caption to a sink found by symbol in the running
 * process, or else by printing both to standard error.
 */
#include "platform/MessageBox.h"

#include <dlfcn.h>

#include <iostream>

#include "platform/Text.h"

namespace platform {

void showMessageBox(const std::u16string& text, const std::u16string& caption) {
    const std::string textUtf8 = utf16ToUtf8(text), captionUtf8 = utf16ToUtf8(caption);
    if (auto sink = reinterpret_cast<MessageSink>(dlsym(RTLD_DEFAULT, messageSinkSymbol))) {
        sink(textUtf8.c_str(), captionUtf8.c_str());
        return;
    }
    std::cerr << "[" << captionUtf8 << "]\n" << textUtf8 << "\n" << std::endl;
}

}  // namespace platform
