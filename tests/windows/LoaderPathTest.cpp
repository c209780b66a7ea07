// The backend loader's Windows path rules, with copies of the real plug-in
// file and the real backend folder: the synaplex folder beside the plug-in,
// else the plug-in's own folder; the messages carry Windows paths; a backend
// whose runtime is missing fails to load with the system's code.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "MessageSink.h"
#include "SynaplexLoader.h"
#include "utils_text.h"

namespace {

namespace fs = std::filesystem;

using Message = standin::SinkMessage;

enum class Layout { synaplexFolder, besideThePlugIn, noBackend, backendWithoutRuntime };

// A plug-in folder made for one test and loaded as the host loads it.
class InstalledPlugIn {
public:
    explicit InstalledPlugIn(Layout layout) {
        root_ = fs::temp_directory_path() / ("shadelift-loader-" + std::to_string(std::random_device{}()));
        folder_ = root_ / "Plug-ins";
        fs::create_directories(folder_);
        fs::copy_file(SHADELIFT_PLUGIN_FILE, folder_ / "KestrovaShadeliftPremierePlugin.aex");
        const fs::path deployed = SYNAPLEX_DEPLOY_DIR;
        if (layout == Layout::synaplexFolder || layout == Layout::backendWithoutRuntime) {
            fs::create_directories(folder_ / "synaplex");
            for (const char* file : {"SynaplexONNXDemo.dll", "onnxruntime.dll", "DirectML.dll"})
                if (layout == Layout::synaplexFolder || std::string(file) != "onnxruntime.dll")
                    fs::copy_file(deployed / file, folder_ / "synaplex" / file);
        }
        if (layout == Layout::besideThePlugIn)
            for (const char* file : {"SynaplexONNXDemo.dll", "onnxruntime.dll", "DirectML.dll"})
                fs::copy_file(deployed / file, folder_ / file);
        module_ = LoadLibraryW((folder_ / "KestrovaShadeliftPremierePlugin.aex").c_str());
        standin::takeSinkMessages();
    }
    ~InstalledPlugIn() {
        if (module_) FreeLibrary(module_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    HMODULE module() const { return module_; }
    // The folder as the system names the plug-in's own, in UTF-8.
    std::string folder() const { return shadelift::wideToUtf8(folder_.u16string()); }

private:
    fs::path root_, folder_;
    HMODULE module_ = nullptr;
};

std::string pathIn(const std::string& folder, const std::string& rest) { return folder + "\\" + rest; }

TEST(LoaderPaths, TheBackendIsLoadedFromTheSynaplexFolder) {
    const InstalledPlugIn plugIn(Layout::synaplexFolder);
    ASSERT_NE(plugIn.module(), nullptr);
    shadelift::SynaplexLoader loader(7, "segmentationShadelift", "Kestrova Shadelift Premier");
    ASSERT_TRUE(loader.loadBackend(plugIn.module(), 4, 0, u""));
    EXPECT_EQ(shadelift::wideToUtf8(loader.libraryPath()), pathIn(plugIn.folder(), "synaplex\\SynaplexONNXDemo.dll"));
    EXPECT_TRUE(loader.bindBackend(false));
    EXPECT_NEAR(loader.getSynaplexVersion(nullptr, nullptr, false), 1.205f, 1e-6f);
    EXPECT_EQ(standin::takeSinkMessages(), std::vector<Message>{});
}

TEST(LoaderPaths, WithoutASynaplexFolderTheBackendIsBesideThePlugIn) {
    const InstalledPlugIn plugIn(Layout::besideThePlugIn);
    ASSERT_NE(plugIn.module(), nullptr);
    shadelift::SynaplexLoader loader(7, "segmentationShadelift", "Kestrova Shadelift Premier");
    ASSERT_TRUE(loader.loadBackend(plugIn.module(), 4, 0, u""));
    EXPECT_EQ(shadelift::wideToUtf8(loader.libraryPath()), pathIn(plugIn.folder(), "SynaplexONNXDemo.dll"));
    EXPECT_TRUE(loader.bindBackend(false));
    EXPECT_EQ(standin::takeSinkMessages(), std::vector<Message>{});
}

TEST(LoaderPaths, AMissingBackendIsNamedByItsWindowsPath) {
    const InstalledPlugIn plugIn(Layout::noBackend);
    ASSERT_NE(plugIn.module(), nullptr);
    shadelift::SynaplexLoader loader(7, "segmentationShadelift", "Kestrova Shadelift Premier");
    EXPECT_FALSE(loader.loadBackend(plugIn.module(), 4, 0, u""));
    EXPECT_FALSE(loader.bindBackend(false));
    const std::string library = pathIn(plugIn.folder(), "SynaplexONNXDemo.dll");
    EXPECT_EQ(standin::takeSinkMessages(),
              (std::vector<Message>{
                  {"Synaplex:\nWarning! SYNAPLEXONNX DLL not found:\n" + library, "Warning"},
                  {"Synaplex:\n" + library + "\nSynaplex libs not found.", plugIn.folder()},
                  {"Synaplex:\nSynaplex libs initialization error: Context creation failed\n" + library,
                   "Kestrova Synaplex error"}}));
}

// The backend loads ONNX Runtime while it is being loaded: without it, the
// load itself fails, with the code of a failed library initialisation.
TEST(LoaderPaths, ABackendWithoutItsRuntimeFailsToLoad) {
    const InstalledPlugIn plugIn(Layout::backendWithoutRuntime);
    ASSERT_NE(plugIn.module(), nullptr);
    shadelift::SynaplexLoader loader(7, "segmentationShadelift", "Kestrova Shadelift Premier");
    EXPECT_FALSE(loader.loadBackend(plugIn.module(), 4, 0, u""));
    const std::string library = pathIn(plugIn.folder(), "synaplex\\SynaplexONNXDemo.dll");
    EXPECT_EQ(standin::takeSinkMessages(), (std::vector<Message>{{"Synaplex:\n" + library +
                                                        "\nSynaplex libs failed to load. Error: " +
                                                        std::to_string(ERROR_DLL_INIT_FAILED) + "\n",
                                                    plugIn.folder()}}));
}

}  // namespace
