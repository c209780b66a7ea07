#include "platform/Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace platform {

namespace {
// dlerror() forgets its text once read, so the failure is kept per thread the
// way the system keeps the last error code.
thread_local std::string lastErrorText;
thread_local unsigned long lastErrorCode = 0;

void rememberFailure(int errorNumber) {
    const char* text = dlerror();
    lastErrorText = text ? text : "unknown error";
    lastErrorCode = static_cast<unsigned long>(errorNumber);
}
}  // namespace

const char pathSeparator = '/';

std::string libraryFileName(const std::string& baseName) { return baseName + ".so"; }

// Its soname, the name the dynamic loader resolves beside the backend.
const char* const onnxRuntimeFileName = "libonnxruntime.so.1";

std::vector<std::string> backendRuntimeFileNames() { return {onnxRuntimeFileName}; }

// Sanitizer builds keep unloaded libraries mapped, so that the stacks of
// leaks in them still read as code and match their suppressions.
#ifdef SHADELIFT_SANITIZED
constexpr int keepMapped = RTLD_NODELETE;
#else
constexpr int keepMapped = 0;
#endif

LibraryHandle loadLibrary(const std::string& path) {
    errno = 0;
    // Local binding: libraries loaded side by side never resolve each other's symbols.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | keepMapped);
    if (!handle) rememberFailure(errno);
    return handle;
}

void unloadLibrary(LibraryHandle library) {
    if (library) dlclose(library);
}

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) rememberFailure(0);
    return symbol;
}

std::string lastSystemErrorText() { return lastErrorText; }

unsigned long lastSystemErrorCode() { return lastErrorCode; }

ModuleFile moduleFileContaining(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        rememberFailure(0);
        return {ModuleLookupStep::moduleNotFound, {}, lastErrorCode};
    }
    if (!info.dli_fname || !*info.dli_fname) return {ModuleLookupStep::fileNameUnreadable, {}, 0};
    // The main program's name is reported as it was started, possibly relative.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(info.dli_fname, error).lexically_normal();
    if (error) return {ModuleLookupStep::fileNameUnreadable, {}, static_cast<unsigned long>(error.value())};
    return {ModuleLookupStep::found, file.string(), 0};
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace platform
