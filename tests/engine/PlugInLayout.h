#pragma once
// A plug-in installed in a temporary folder of its own: a stand-in plug-in
// file, and beside it a synaplex folder holding whatever backend files a test
// puts there. The engine is handed the address of the stand-in's marker, as
// the plug-in hands it its own.

#include <filesystem>
#include <string>

#include "platform/Library.h"

namespace enginetest {

class PlugInLayout {
public:
    explicit PlugInLayout(const std::string& name);
    PlugInLayout(const PlugInLayout&) = delete;
    PlugInLayout& operator=(const PlugInLayout&) = delete;
    ~PlugInLayout();

    // Copies `file` into the synaplex folder as `as`.
    std::filesystem::path install(const std::filesystem::path& file, const std::string& as);
    // Copies a fake library (tests/binding/FakeBackend.cpp) in as the backend.
    std::filesystem::path installFakeBackend(const std::string& fake);
    // An address inside the plug-in file, as the engine is given it.
    const void* plugInModule() const { return marker_; }

    std::filesystem::path synaplexFolder() const { return root_ / "synaplex"; }

private:
    std::filesystem::path root_;
    platform::LibraryHandle plugIn_ = nullptr;
    const void* marker_ = nullptr;
};

}  // namespace enginetest
