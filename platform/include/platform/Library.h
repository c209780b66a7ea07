#pragma once
// Shared libraries and the files they live in: the stand-in for the Windows
// module loader (LoadLibrary, GetProcAddress, GetModuleFileName).

#include <string>
#include <vector>

namespace platform {

// '\\' on Windows, '/' elsewhere.
extern const char pathSeparator;

// The file name under which a library named `baseName` is deployed
// ("SynaplexONNXDemo" -> "SynaplexONNXDemo.dll" / "SynaplexONNXDemo.so").
std::string libraryFileName(const std::string& baseName);

using LibraryHandle = void*;

// Loads a library by path; null on failure, with the reason in lastSystemErrorText().
LibraryHandle loadLibrary(const std::string& path);
void unloadLibrary(LibraryHandle library);
// The address of an exported symbol; null when the library does not export it.
void* findSymbol(LibraryHandle library, const char* name);

// The system's text and code for the calling thread's last failed library or
// module call. The text may end with a line break, as the system formats it.
std::string lastSystemErrorText();
unsigned long lastSystemErrorCode();

enum class ModuleLookupStep { found, moduleNotFound, fileNameUnreadable };

struct ModuleFile {
    ModuleLookupStep step = ModuleLookupStep::moduleNotFound;
    std::string path;  // the module's file, in the system's 8-bit encoding
    unsigned long errorCode = 0;
};

// The file of the loaded module (library or executable) whose code contains `address`.
ModuleFile moduleFileContaining(const void* address);

bool fileExists(const std::string& path);

}  // namespace platform

namespace platform {

// The ONNX Runtime library as deployed beside the backend.
extern const char* const onnxRuntimeFileName;
// Every library deployed beside the backend, which it loads from there.
std::vector<std::string> backendRuntimeFileNames();

}  // namespace platform
