#include "platform/MessageBox.h"

#include <windows.h>

#include "platform/Text.h"

namespace platform {

void showMessageBox(const std::u16string& text, const std::u16string& caption) {
    // A host that takes the boxes itself exports the sink from its program file.
    if (auto sink = reinterpret_cast<MessageSink>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), messageSinkSymbol)))) {
        sink(utf16ToUtf8(text).c_str(), utf16ToUtf8(caption).c_str());
        return;
    }
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                reinterpret_cast<const wchar_t*>(caption.c_str()), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

}  // namespace platform
