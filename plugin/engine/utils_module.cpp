/*
 * Finds the folder of the module file that contains a given address by asking the platform layer
 * for that module's path and cutting the path at its last separator.
 */
#include "utils_module.h"

#include <cstdio>

#include "platform/Library.h"
#include "utils_text.h"

namespace shadelift {

std::u16string moduleFolder(const void* addressInModule) {
    // With no address given, this function's own address places the lookup in the module that
    // holds this code.
    const void* address = addressInModule ? addressInModule : reinterpret_cast<const void*>(&moduleFolder);
    const platform::ModuleFile module = platform::moduleFileContaining(address);
    switch (module.step) {
        case platform::ModuleLookupStep::moduleNotFound:
            std::fprintf(stderr, "GetModuleHandle failed, error = %lu\n", module.errorCode);
            return {};
        case platform::ModuleLookupStep::fileNameUnreadable:
            std::fprintf(stderr, "GetModuleFileName failed, error = %lu\n", module.errorCode);
            return {};
        case platform::ModuleLookupStep::found: break;
    }
    const std::u16string path = utf8ToWide(module.path);
    const size_t separator = path.find_last_of(static_cast<char16_t>(platform::pathSeparator));
    return separator == std::u16string::npos ? path : path.substr(0, separator);
}

}  // namespace shadelift
