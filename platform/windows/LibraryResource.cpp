/*
 * Reads one resource's bytes out of a library file without running any of its code.
 * readLibraryResource maps the file through ResourceFile, which frees the mapping on every way
 * out, including a throw. It then looks the resource up by type name and numeric identifier, in
 * English (United States) only, and copies the bytes out before the mapping goes. A missing
 * resource gives an empty optional, while an unreadable file or a resource that cannot be loaded
 * throws.
 */
#include "platform/LibraryResource.h"

#include <windows.h>

#include <stdexcept>

#include "platform/Library.h"
#include "platform/Text.h"

namespace platform {

namespace {

// English (United States), the language the resources are compiled in.
constexpr WORD resourceLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// A library mapped for its resources only: none of its code runs.
class ResourceFile {
public:
    // Throwing here means no object is ever left with a null module, so the destructor never frees
    // one.
    explicit ResourceFile(const std::string& path) {
        const std::u16string widePath = utf8ToUtf16(path);
        module_ = LoadLibraryExW(reinterpret_cast<const wchar_t*>(widePath.c_str()), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (!module_) throw std::runtime_error(path + ": cannot be read as a library: " + lastSystemErrorText());
    }
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;
    ~ResourceFile() { FreeLibrary(module_); }
    HMODULE get() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

}  // namespace

std::optional<std::vector<uint8_t>> readLibraryResource(const std::string& libraryPath, const std::string& type,
                                                        int id) {
    const ResourceFile file(libraryPath);
    const std::u16string wideType = utf8ToUtf16(type);
    HRSRC found = FindResourceExW(file.get(), reinterpret_cast<const wchar_t*>(wideType.c_str()),
                                  MAKEINTRESOURCEW(id), resourceLanguage);
    if (!found) return std::nullopt;
    const DWORD size = SizeofResource(file.get(), found);
    HGLOBAL loaded = LoadResource(file.get(), found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw std::runtime_error(libraryPath + ": damaged resource " + type + " " + std::to_string(id));
    const auto* first = static_cast<const uint8_t*>(bytes);
    // The copy is needed because bytes point into the mapping that ResourceFile's destructor frees
    // on return; a zero-size resource gives an empty vector.
    return std::vector<uint8_t>(first, first + size);
}

}  // namespace platform
