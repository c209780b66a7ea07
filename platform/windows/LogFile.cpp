#include "platform/LogFile.h"

#include <windows.h>

#include "platform/Text.h"

namespace platform {

void appendToLog(const std::string& path, std::string_view text) {
    // The user's TEMP is private by its folder's permissions. A link is opened
    // as itself, not followed, so that it can be refused; shared with other
    // readers and writers, each line written at the end in one call. A file with
    // a second name (a hard link) is some other file of the user's.
    const std::u16string widePath = utf8ToUtf16(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(widePath.c_str()), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) &&
        !(information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        information.nNumberOfLinks == 1) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    CloseHandle(file);
}

}  // namespace platform
