// The plug-in file as Windows sees it: its description resource, found by
// type and language the way a host looks for it, and its one export; the
// backend's nineteen undecorated exports.

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "EffectDescription.h"
#include "platform/LibraryResource.h"

namespace {

// SHADELIFT_PLUGIN_FILE is narrow text. Each char is widened one to one to build the path that the
// wide Windows calls take.
const std::wstring plugInFile = [] {
    const std::string utf8 = SHADELIFT_PLUGIN_FILE;
    return std::wstring(utf8.begin(), utf8.end());
}();

// The plug-in mapped as data: none of its code runs.
class PlugInData {
public:
    // LOAD_LIBRARY_AS_DATAFILE maps the file only for reading its resources. The destructor frees
    // the module only if loading succeeded.
    PlugInData() : module_(LoadLibraryExW(plugInFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~PlugInData() {
        if (module_) FreeLibrary(module_);
    }
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

TEST(DescriptionResource, IsFoundByTypeIdAndUsEnglish) {
    PlugInData plugIn;
    ASSERT_NE(plugIn.get(), nullptr);
    // The lookup uses the type name "PiPL", id 16000 and language 1033, US English. The bytes
    // found must equal effectDescription exactly.
    HRSRC found = FindResourceExW(plugIn.get(), L"PiPL", MAKEINTRESOURCEW(16000), 1033);
    ASSERT_NE(found, nullptr);
    // The pointer points into the mapped file and stays valid only while plugIn is alive. The
    // bytes are therefore copied, sized by SizeofResource, before they are compared.
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(plugIn.get(), found)));
    ASSERT_NE(bytes, nullptr);
    const std::vector<uint8_t> resource(bytes, bytes + SizeofResource(plugIn.get(), found));
    const std::vector<uint8_t> expected(shadelift::effectDescription.begin(), shadelift::effectDescription.end());
    EXPECT_EQ(resource, expected);
    // Names of resource types are matched without regard to case.
    EXPECT_NE(FindResourceW(plugIn.get(), MAKEINTRESOURCEW(16000), L"PIPL"), nullptr);
    // Language 1031 and the neighbouring id 16001 both find nothing. The resource exists only
    // under this one id and language.
    EXPECT_EQ(FindResourceExW(plugIn.get(), L"PiPL", MAKEINTRESOURCEW(16000), 1031), nullptr);
    EXPECT_EQ(FindResourceW(plugIn.get(), MAKEINTRESOURCEW(16001), L"PiPL"), nullptr);
}

TEST(DescriptionResource, ThePlatformReadsItAsTheHostDoes) {
    // A missing resource type gives nullopt, but a file that cannot be loaded throws
    // runtime_error. The two failures are told apart.
    const auto bytes = platform::readLibraryResource(SHADELIFT_PLUGIN_FILE, "PiPL", 16000);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::vector<uint8_t>(shadelift::effectDescription.begin(), shadelift::effectDescription.end()));
    EXPECT_EQ(platform::readLibraryResource(SHADELIFT_PLUGIN_FILE, "BINARY", 16000), std::nullopt);
    EXPECT_THROW(platform::readLibraryResource(std::string(SYNAPLEX_DEPLOY_DIR) + "/missing.dll", "PiPL", 16000),
                 std::runtime_error);
}

// The names a module exports, read from its export directory.
std::vector<std::string> exportedNames(HMODULE module) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The NT headers are read as 64-bit headers, at the offset held in the DOS header. Each
    // address is relative to the base, which holds only because the callers map the module as an
    // image, with DONT_RESOLVE_DLL_REFERENCES, not as a data file.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // A module with no export directory gives an empty list.
    if (directory.Size == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // AddressOfNames holds the relative addresses of null-terminated names, kept in the name
    // table's lexical order. This is why the expected lists below are alphabetical.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    return names;
}

TEST(Exports, ThePlugInExportsItsEntryPointAlone) {
    // DONT_RESOLVE_DLL_REFERENCES maps the plug-in without running its DllMain or loading its
    // imports, so the backend does not need to be found.
    HMODULE plugIn = LoadLibraryExW(plugInFile.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(exportedNames(plugIn), std::vector<std::string>{"EntryPointFunc"});
    FreeLibrary(plugIn);
}

TEST(Exports, TheBackendExportsItsNineteenFunctionsUndecorated) {
    const std::string path = std::string(SYNAPLEX_DEPLOY_DIR) + "/SynaplexONNXDemo.dll";
    HMODULE backend = LoadLibraryExW(std::wstring(path.begin(), path.end()).c_str(), nullptr,
                                     DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(backend, nullptr);
    // Plain names, without C++ decoration, are compared in name-table order. Any extra or
    // decorated export fails the test.
    EXPECT_EQ(exportedNames(backend),
              (std::vector<std::string>{"createContext", "deallocateImage", "deallocateModel", "deleteContext",
                                        "getDeviceNameByIndex", "getErrorText", "getModelInformation",
                                        "getNNEngineInformation", "getSynaplexVersion", "initializeSynaplex",
                                        "loadModel", "loadModelEx", "predict", "predict2InputsFloat",
                                        "predict3InputsFloat", "predictByTiles", "predictByTilesFloat",
                                        "predictByTilesImageFloat", "predictFloat"}));
    FreeLibrary(backend);
}

}  // namespace
