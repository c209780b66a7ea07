#include "PlugInLayout.h"

#include <stdexcept>

#include "TestEnvironment.h"

namespace enginetest {

namespace fs = std::filesystem;

PlugInLayout::PlugInLayout(const std::string& name)
    : root_(testsupport::uniqueTemporaryPath("shadelift-" + name)) {
    fs::remove_all(root_);
    fs::create_directories(synaplexFolder());
    const fs::path plugIn = root_ / platform::libraryFileName("Shadelift");
    fs::copy_file(fs::path(FAKE_LIBRARY_DIR) / platform::libraryFileName("FakePlugIn"), plugIn);
    // The copy is loaded, not the original, so the marker's module sits in this layout's folder
    // and the engine searches this layout's synaplex folder.
    plugIn_ = platform::loadLibrary(plugIn.string());
    if (!plugIn_) throw std::runtime_error(platform::lastSystemErrorText());
    marker_ = platform::findSymbol(plugIn_, "fakePlugInMarker");
}

PlugInLayout::~PlugInLayout() {
    platform::unloadLibrary(plugIn_);
    fs::remove_all(root_);
}

fs::path PlugInLayout::install(const fs::path& file, const std::string& as) {
    const fs::path target = synaplexFolder() / as;
    fs::copy_file(file, target);
    return target;
}

fs::path PlugInLayout::installFakeBackend(const std::string& fake) {
    // Every fake goes in under the real backend's file name, which is the name the engine looks
    // for.
    return install(fs::path(FAKE_LIBRARY_DIR) / platform::libraryFileName(fake),
                   platform::libraryFileName("SynaplexONNXDemo"));
}

}  // namespace enginetest
