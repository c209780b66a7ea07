/*
 * Loads a plug-in in a fixed order: the PIPL resource is read and parsed first, so the entry
 * point's name is known before the library is loaded and the symbol looked up.
 */
#include "PlugInFile.h"

#include "HostFailure.h"
#include "platform/LibraryResource.h"

namespace standin {

namespace {
constexpr int descriptionId = 16000;
}

PlugInFile::PlugInFile(const std::string& path) {
    try {
        const auto bytes = platform::readLibraryResource(path, "PIPL", descriptionId);
        if (!bytes) throw HostFailure("it carries no effect description (PIPL 16000)");
        description_ = readEffectDescription(*bytes);
        const std::string entryName = entryPointName(description_);
        library_ = platform::loadLibrary(path);
        if (!library_) throw HostFailure("it cannot be loaded: " + platform::lastSystemErrorText());
        entryPoint_ = reinterpret_cast<host::EntryPointFunction>(platform::findSymbol(library_, entryName.c_str()));
        if (!entryPoint_) {
            // The library is unloaded here because the destructor does not run when the
            // constructor throws.
            platform::unloadLibrary(library_);
            throw HostFailure("it does not export the entry point " + entryName + " that its description names");
        }
    } catch (const std::exception& error) {
        // Each std::exception from the steps above is rethrown as a HostFailure that starts with
        // the path.
        throw HostFailure("plug-in " + path + ": " + error.what());
    }
}

PlugInFile::~PlugInFile() { platform::unloadLibrary(library_); }

}  // namespace standin
