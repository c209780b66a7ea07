#include "platform/Library.h"

#include <windows.h>

#include "DirectMl.h"
#include "platform/Text.h"

namespace platform {

namespace {

std::wstring wide(const std::string& utf8) {
    const std::u16string text = utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

}  // namespace

const char pathSeparator = '\\';

std::string libraryFileName(const std::string& baseName) { return baseName + ".dll"; }

const char* const onnxRuntimeFileName = "onnxruntime.dll";

std::vector<std::string> backendRuntimeFileNames() { return {onnxRuntimeFileName, directMlFileName}; }

LibraryHandle loadLibrary(const std::string& path) {
    // Paths are UTF-8 inside the libraries and UTF-16 for the system, so any
    // folder name loads, whatever the 8-bit code page of the machine.
    return LoadLibraryW(wide(path).c_str());
}

void unloadLibrary(LibraryHandle library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string lastSystemErrorText() {
    const DWORD code = GetLastError();
    if (code == 0) return {};
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? toUtf8(std::wstring(text, length)) : std::string();
    LocalFree(text);
    // Reading the text must not change the code a caller reads next.
    SetLastError(code);
    return message;
}

unsigned long lastSystemErrorCode() { return GetLastError(); }

ModuleFile moduleFileContaining(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {ModuleLookupStep::moduleNotFound, {}, GetLastError()};
    // Long paths do not fit the classic limit: grow the buffer until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {ModuleLookupStep::fileNameUnreadable, {}, GetLastError()};
        if (length < name.size()) {
            name.resize(length);
            return {ModuleLookupStep::found, toUtf8(name), 0};
        }
        name.resize(name.size() * 2);
    }
}

bool fileExists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace platform
