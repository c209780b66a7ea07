#pragma once
// A plug-in file loaded into the host process: its description read from the
// file, the library loaded, the entry point that the description names.

#include <string>
#include <vector>

#include "EffectDescriptionReader.h"
#include "platform/EffectHost.h"
#include "platform/Library.h"

namespace standin {

class PlugInFile {
public:
    // Throws HostFailure, with the path and the reason, when any step fails.
    explicit PlugInFile(const std::string& path);
    PlugInFile(const PlugInFile&) = delete;
    PlugInFile& operator=(const PlugInFile&) = delete;
    ~PlugInFile();  // unloads the library

    const std::vector<PiplProperty>& description() const { return description_; }
    host::EntryPointFunction entryPoint() const { return entryPoint_; }

private:
    std::vector<PiplProperty> description_;
    platform::LibraryHandle library_ = nullptr;
    host::EntryPointFunction entryPoint_ = nullptr;
};

}  // namespace standin
