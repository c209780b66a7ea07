// The backend loader: where it finds the library, what it binds and checks,
// the messages it shows and the call-throughs, against fake backends and the
// real one.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "MessageSink.h"
#include "SynaplexLoader.h"
#include "TestEnvironment.h"
#include "platform/Library.h"
#include "utils_text.h"

namespace {

namespace fs = std::filesystem;
using namespace shadelift;

using Message = standin::SinkMessage;

// The fakes log each context creation as "createContext <flags> <model name>", so this 7 and
// modelName give the "createContext 7 segmentationShadelift" line that the expectations below look
// for.
constexpr int32_t flags = 7;
const std::string modelName = "segmentationShadelift";
// Shows up in the caption of the version-invalid message ("Kestrova Shadelift Premier Synaplex
// error"), while other errors carry the fixed caption "Kestrova Synaplex error".
const std::string productName = "Kestrova Shadelift Premier";
// The file the loader looks for when it is handed an empty file name, as the "" rows of the layout
// table show.
const std::string backendFile = platform::libraryFileName("SynaplexONNXDemo");
// Exports every function and reports version 1.2054.
constexpr const char* completeFake = "FakeBackendVersion12054";

// Fakes are built into FAKE_LIBRARY_DIR and are only ever copied from there, so each test loads
// copies that live in its own folder.
fs::path fakeLibrary(const char* name) { return fs::path(FAKE_LIBRARY_DIR) / platform::libraryFileName(name); }

// The path of `relative` ('/'-separated) in `folder`, written as the loader writes paths.
std::string loaderPath(const fs::path& folder, std::string relative) {
    // Converts the separators so the expected string matches the loader's byte for byte:
    // "synaplex/x" becomes "synaplex\x" where the platform separator is a backslash.
    std::replace(relative.begin(), relative.end(), '/', platform::pathSeparator);
    // Joined as plain strings rather than with fs::path, so exactly one separator goes between the
    // folder and the relative part and nothing is normalised.
    return folder.string() + platform::pathSeparator + relative;
}

// The three messages shown when the backend is missing at `library`.
std::vector<Message> missingBackendMessages(const std::string& library, const std::string& plugInFolder) {
    // Each message pairs a text with a caption, in the order the sink receives them; the second
    // message uses the plug-in folder as its caption rather than a title.
    return {{"Synaplex:\nWarning! SYNAPLEXONNX DLL not found:\n" + library, "Warning"},
            {"Synaplex:\n" + library + "\nSynaplex libs not found.", plugInFolder},
            {"Synaplex:\nSynaplex libs initialization error: Context creation failed\n" + library,
             "Kestrova Synaplex error"}};
}

// Replaces only the first "{path}" (6 characters long); a text without the placeholder comes back
// unchanged.
std::string replacePath(std::string text, const std::string& path) {
    const size_t at = text.find("{path}");
    return at == std::string::npos ? text : text.replace(at, 6, path);
}

// Sets the process's current directory for one scope.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const fs::path& folder) { fs::current_path(folder); }
    ~ScopedCurrentDirectory() { fs::current_path(saved_); }

private:
    // Initialised before the constructor body runs, so it holds the directory from before the
    // change, and the destructor restores it.
    fs::path saved_ = fs::current_path();
};

// Every test works in a folder of its own, with a plug-in installed in plugInFolder.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = testsupport::uniqueTemporaryPath("shadelift-loader");
        // Clears anything left from an earlier run, because copy_file with default options fails
        // when its destination already exists.
        fs::remove_all(root);
        plugInFolder = root / "plug-in";
        plugInMarker = installPlugIn(plugInFolder);
        // Drains the sink so that each test's message expectations see only what the test itself
        // caused.
        standin::takeSinkMessages();
    }
    void TearDown() override {
        // Releases every handle the test kept before deleting the folder, since a library that is
        // still loaded may not be deletable on some platforms.
        for (platform::LibraryHandle handle : handles) platform::unloadLibrary(handle);
        fs::remove_all(root);
    }

    // Copies the fake plug-in into `folder`, loads it and gives the address the loader is handed.
    const void* installPlugIn(const fs::path& folder) {
        fs::create_directories(folder);
        // The copy is what the loader locates from the marker's address, so the folder it searches
        // is this one and not FAKE_LIBRARY_DIR.
        const fs::path plugIn = folder / platform::libraryFileName("Shadelift");
        fs::copy_file(fakeLibrary("FakePlugIn"), plugIn);
        // The copy stays loaded until TearDown, which keeps the marker address valid for as long
        // as the loader uses it.
        return platform::findSymbol(keepLoaded(plugIn), "fakePlugInMarker");
    }

    fs::path installFake(const char* fake, const fs::path& at) {
        fs::create_directories(at.parent_path());
        fs::copy_file(fakeLibrary(fake), at);
        return at;
    }

    // Installs `fake` in the plug-in's synaplex folder as `fileName` and loads it.
    fs::path loadFake(SynaplexLoader& loader, const char* fake, const std::string& fileName = backendFile) {
        // The file name reaches the loader as UTF-16, through utf8ToWide.
        const fs::path library = installFake(fake, loaderPath(plugInFolder, "synaplex/" + fileName));
        // Throws instead of failing an expectation, so a test never goes on to bind a library that
        // was not loaded.
        if (!loader.loadBackend(plugInMarker, SynaplexLoader::onnxVariant, 0, utf8ToWide(fileName)))
            throw std::runtime_error("the loader did not load " + library.string());
        return library;
    }

    // The calls a fake backend received; the test keeps the library loaded.
    const std::vector<std::string>& callsOf(const fs::path& library) {
        // Loading an already loaded library returns that same module, so this reads the very log
        // the loader's calls wrote to; the extra handle also keeps the log readable after the
        // loader unloads, which tests rely on once the loader's scope has closed.
        auto calls = reinterpret_cast<FakeCallsFunction>(platform::findSymbol(keepLoaded(library), fakeCallsSymbol));
        if (!calls) throw std::runtime_error("no fake backend at " + library.string());
        // The reference points into the fake library and stays valid only while that library is
        // loaded, which the handle kept above ensures.
        return *calls();
    }

    platform::LibraryHandle keepLoaded(const fs::path& library) {
        // emplace_back returns a reference to the new element, so the handle is both stored for
        // TearDown and returned.
        return handles.emplace_back(platform::loadLibrary(library.string()));
    }

    fs::path root;
    fs::path plugInFolder;
    const void* plugInMarker = nullptr;
    std::vector<platform::LibraryHandle> handles;
};

// Every call-through takes its neutral path and leaves the caller's buffers alone.
void expectFallbacks(SynaplexLoader& loader) {
    float samples[3] = {};
    char information[16] = "untouched";
    loader.initializeSynaplex("Kestrova Shadelift Premiere", 0, information);
    EXPECT_STREQ(information, "untouched");
    // -1 is the neutral version; the call must not need a context or an output pointer here.
    EXPECT_EQ(loader.getSynaplexVersion(nullptr, nullptr, false), -1.0f);
    EXPECT_FALSE(loader.loadModelEx(samples, sizeof samples, "", "", 1, 1));
    EXPECT_EQ(loader.predictByTilesFloat(samples, 1, 1, 3, 1152, 896, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(loader.getErrorText(2048), "");
    char errorText[16] = "untouched";
    loader.getErrorText(errorText, sizeof errorText);
    EXPECT_STREQ(errorText, "untouched");
    // These two return nothing, so the check is that they come back without reaching any backend.
    loader.deallocateImage();
    loader.deallocateModel();
}

TEST_F(LoaderTest, FindsTheBackendOnlyInThePlugInsOwnFolders) {
    struct Layout {
        const char* name;
        std::vector<std::string> folders;    // made in the plug-in folder
        std::vector<std::string> libraries;  // copies of the complete fake there
        std::string fileName;
        std::string expectedLibrary;  // relative to the plug-in folder
        bool loads;
    };
    const std::string otherFile = platform::libraryFileName("Other");
    // Rows: the synaplex folder comes first; beside the plug-in is used only when no synaplex
    // folder exists; a given name wins over the default even when both are present; an existing
    // synaplex folder without the library means no fall-back beside the plug-in; with nothing
    // present, the path reported is the one beside the plug-in.
    const Layout layouts[] = {
        {"in the synaplex folder", {}, {"synaplex/" + backendFile}, "", "synaplex/" + backendFile, true},
        {"beside the plug-in", {}, {backendFile}, "", backendFile, true},
        {"under a given file name", {}, {"synaplex/" + otherFile, "synaplex/" + backendFile}, otherFile,
         "synaplex/" + otherFile, true},
        {"beside the plug-in, with a synaplex folder", {"synaplex"}, {backendFile}, "", "synaplex/" + backendFile,
         false},
        {"nowhere", {}, {}, "", backendFile, false},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Each layout gets its own folder and its own plug-in copy, so no layout sees another's
        // files.
        const fs::path folder = root / layout.name;
        const void* plugIn = installPlugIn(folder);
        for (const std::string& subfolder : layout.folders) fs::create_directories(folder / subfolder);
        for (const std::string& library : layout.libraries) installFake(completeFake, folder / library);
        // The plug-in installed for this row must start with an empty sink.
        standin::takeSinkMessages();

        SynaplexLoader loader(flags, modelName, productName);
        EXPECT_EQ(loader.loadBackend(plugIn, SynaplexLoader::onnxVariant, 0, utf8ToWide(layout.fileName)),
                  layout.loads);
        EXPECT_EQ(loader.bindBackend(false), layout.loads);
        const std::string expectedLibrary = loaderPath(folder, layout.expectedLibrary);
        // libraryPath is set even when loading fails, and holds the last place the loader looked,
        // which the missing-backend messages name too.
        EXPECT_EQ(wideToUtf8(loader.libraryPath()), expectedLibrary);
        EXPECT_EQ(standin::takeSinkMessages(), layout.loads ? std::vector<Message>{}
                                              : missingBackendMessages(expectedLibrary, folder.string()));
    }
}

TEST_F(LoaderTest, ALibraryInTheCurrentDirectoryIsNotLoaded) {
    const fs::path planted = installFake(completeFake, root / "working" / backendFile);
    // The working directory holds a complete backend, yet the loader must look only in the
    // plug-in's folders.
    ScopedCurrentDirectory inWorkingFolder(planted.parent_path());

    SynaplexLoader loader(flags, modelName, productName);
    EXPECT_FALSE(loader.loadBackend(plugInMarker, SynaplexLoader::onnxVariant, 0, u""));
    EXPECT_FALSE(loader.bindBackend(false));
    const std::string expectedLibrary = loaderPath(plugInFolder, backendFile);
    EXPECT_EQ(wideToUtf8(loader.libraryPath()), expectedLibrary);
    EXPECT_EQ(standin::takeSinkMessages(), missingBackendMessages(expectedLibrary, plugInFolder.string()));
    // Had the loader loaded it, the same library would show its context creation.
    EXPECT_TRUE(callsOf(planted).empty());
}

TEST_F(LoaderTest, ALibraryThatFailsToLoadIsReportedWithTheSystemErrorCode) {
    const fs::path library = loaderPath(plugInFolder, "synaplex/" + backendFile);
    fs::create_directories(library.parent_path());
    // Plain text makes the file present but impossible to load, which separates a failed load from
    // a missing library.
    std::ofstream(library) << "not a library";
    // The system's code for this file, from a load of its own.
    ASSERT_EQ(platform::loadLibrary(library.string()), nullptr);
    const std::string code = std::to_string(platform::lastSystemErrorCode());

    SynaplexLoader loader(flags, modelName, productName);
    EXPECT_FALSE(loader.loadBackend(plugInMarker, SynaplexLoader::onnxVariant, 0, u""));
    EXPECT_EQ(standin::takeSinkMessages(),
              (std::vector<Message>{{"Synaplex:\n" + library.string() + "\nSynaplex libs failed to load. Error: " +
                                         code + "\n",
                                     plugInFolder.string()}}));
}

// File-system errors other than absence are thrown: a synaplex folder that links to itself...
TEST_F(LoaderTest, AFolderLinkedToItselfIsThrown) {
    const fs::path loopingFolder = root / "looping";
    const void* loopingPlugIn = installPlugIn(loopingFolder);
    // The relative link "synaplex" points to itself, so resolving it loops and the file-system
    // call throws rather than reporting the library as absent.
    fs::create_directory_symlink("synaplex", loopingFolder / "synaplex");

    SynaplexLoader loader(flags, modelName, productName);
    EXPECT_THROW(loader.loadBackend(loopingPlugIn, SynaplexLoader::onnxVariant, 0, u""), fs::filesystem_error);
    EXPECT_TRUE(standin::takeSinkMessages().empty());
}

// ...and a file name too long for the file system.
TEST_F(LoaderTest, AnOverlongFileNameIsThrown) {
    SynaplexLoader loader(flags, modelName, productName);
    // 300 characters in one name exceed the 255-byte limit per name of common file systems, so the
    // lookup fails with an error other than not-found.
    const std::u16string overlongName(300, u'n');
    EXPECT_THROW(loader.loadBackend(plugInMarker, SynaplexLoader::onnxVariant, 0, overlongName),
                 fs::filesystem_error);
    EXPECT_TRUE(standin::takeSinkMessages().empty());
}

TEST_F(LoaderTest, OtherVariantsLoadNothingAndSayNothing) {
    installFake(completeFake, plugInFolder / "synaplex" / backendFile);
    // No variant but onnxVariant loads anything, even with a complete backend in place, and
    // libraryPath stays empty because no path is tried.
    for (int variant : {0, 2, 3, 5}) {
        SCOPED_TRACE(variant);
        SynaplexLoader loader(flags, modelName, productName);
        EXPECT_FALSE(loader.loadBackend(plugInMarker, variant, 0, u""));
        EXPECT_TRUE(loader.libraryPath().empty());
    }
    EXPECT_TRUE(standin::takeSinkMessages().empty());
}

TEST_F(LoaderTest, AModelResourceIsNeverFound) {
    for (bool libraryPresent : {true, false}) {
        SCOPED_TRACE(libraryPresent);
        const fs::path folder = root / (libraryPresent ? "with-library" : "without-library");
        const void* plugIn = installPlugIn(folder);
        // No synaplex folder is made here, so the loader's path for the library is the one beside
        // the plug-in.
        const fs::path library = loaderPath(folder, backendFile);
        if (libraryPresent) installFake(completeFake, library);
        standin::takeSinkMessages();

        SynaplexLoader loader(flags, modelName, productName);
        // A non-zero resource (7) always fails; when the library is absent, the not-found warning
        // comes before the resource message.
        EXPECT_FALSE(loader.loadBackend(plugIn, SynaplexLoader::onnxVariant, 7, u""));
        std::vector<Message> expected;
        if (!libraryPresent)
            expected.push_back({"Synaplex:\nWarning! SYNAPLEXONNX DLL not found:\n" + library.string(), "Warning"});
        expected.push_back({"Synaplex:\nSynaplex Loader failed to load model from resource: 7", folder.string()});
        EXPECT_EQ(standin::takeSinkMessages(), expected);
    }
}

TEST_F(LoaderTest, BindingCreatesTheContextAndChecksCompletenessAndVersion) {
    const std::string created = "createContext 7 segmentationShadelift";
    const std::string versionAsked = "getSynaplexVersion ctx";
    const Message versionInvalid{"Synaplex:\nSynaplex libs version invalid\n{path}",
                                 "Kestrova Shadelift Premier Synaplex error"};
    struct Check {
        const char* fake;
        bool skipChecks;
        bool binds;
        std::vector<std::string> calls;
        std::vector<Message> messages;  // "{path}" stands for the library path
    };
    // Rows: a fake without loadModelEx still binds; version 1.2054 binds; 1.206 and NaN are
    // rejected after the version is asked; WithoutDeviceName fails before any version call, with a
    // different message; skipping the checks binds both and skips the version call; a failed
    // context reads the error text with a null context and 2048 bytes.
    const Check checks[] = {
        {"FakeBackendWithoutLoadModelEx", false, true, {created, versionAsked}, {}},
        {"FakeBackendVersion12054", false, true, {created, versionAsked}, {}},
        {"FakeBackendVersion1206", false, false, {created, versionAsked}, {versionInvalid}},
        {"FakeBackendVersionNaN", false, false, {created, versionAsked}, {versionInvalid}},
        {"FakeBackendWithoutDeviceName", false, false, {created},
         {{"Synaplex:\nSynaplex libs version incorrect:\n{path}", "Kestrova Synaplex error"}}},
        {"FakeBackendVersion1206", true, true, {created}, {}},
        {"FakeBackendWithoutDeviceName", true, true, {created}, {}},
        {"FakeBackendWithoutContext", false, false, {created, "getErrorText null 2048"},
         {{"Synaplex:\nSynaplex libs initialization error: Context creation failed:\nFake failure\nCode:615\n"
           "<segmentationShadelift>",
           "Kestrova Synaplex error"}}},
    };
    // Each row loads its fake under its own file name, because two fakes appear twice, and reusing
    // a file would make copy_file fail and carry the earlier row's calls over.
    int row = 0;
    for (const Check& check : checks) {
        SCOPED_TRACE(std::string(check.fake) + (check.skipChecks ? ", checks skipped" : ""));
        SynaplexLoader loader(flags, modelName, productName);
        const fs::path library =
            loadFake(loader, check.fake, platform::libraryFileName("row" + std::to_string(++row)));
        // Drops what loading said, so only what binding says is compared.
        standin::takeSinkMessages();

        EXPECT_EQ(loader.bindBackend(check.skipChecks), check.binds);
        EXPECT_EQ(callsOf(library), check.calls);
        std::vector<Message> expected = check.messages;
        // Fills in this row's library path, since it differs from row to row.
        for (Message& message : expected) message.text = replacePath(message.text, library.string());
        EXPECT_EQ(standin::takeSinkMessages(), expected);
    }
}

TEST_F(LoaderTest, ANewLoaderFallsBackEverywhere) {
    SynaplexLoader loader(flags, modelName, productName);
    EXPECT_EQ(loader.context(), nullptr);
    EXPECT_TRUE(loader.libraryPath().empty());
    expectFallbacks(loader);
}

TEST_F(LoaderTest, AFailedCheckUnbindsButKeepsTheLibraryAndContextUntilDestruction) {
    for (const char* fake : {"FakeBackendWithoutDeviceName", "FakeBackendVersion1206"}) {
        SCOPED_TRACE(fake);
        fs::path library;
        {
            SynaplexLoader loader(flags, modelName, productName);
            library = loadFake(loader, fake, platform::libraryFileName(fake));
            ASSERT_FALSE(loader.bindBackend(false));
            // A copy, because the fake's log keeps growing; it must stay equal after the
            // fallbacks, which shows that none of them reached the library.
            const std::vector<std::string> callsAfterBinding = callsOf(library);

            expectFallbacks(loader);
            EXPECT_NE(loader.context(), nullptr);
            EXPECT_EQ(callsOf(library), callsAfterBinding);
        }
        // The test's own handle keeps the library loaded after the loader is gone, and the last
        // logged call shows that destruction deleted the context.
        EXPECT_EQ(callsOf(library).back(), "deleteContext ctx");
    }
}

// Set-up again after a failed bind, with no set-down between: the library
// loaded first goes, with its own context, before the next one is loaded.
TEST_F(LoaderTest, ASecondLoadReleasesTheFirstLibraryWithItsOwnContext) {
    const std::string created = "createContext 7 segmentationShadelift";
    // These point into the fakes' logs; they stay valid after the loader's scope because callsOf
    // keeps both libraries loaded.
    const std::vector<std::string>* firstCalls = nullptr;
    const std::vector<std::string>* secondCalls = nullptr;
    {
        SynaplexLoader loader(flags, modelName, productName);
        firstCalls = &callsOf(loadFake(loader, "FakeBackendVersion1206", platform::libraryFileName("first")));
        ASSERT_FALSE(loader.bindBackend(false));
        secondCalls = &callsOf(loadFake(loader, completeFake, platform::libraryFileName("second")));
        // Checked right after the second load: the first library's context is deleted during that
        // load, not at destruction.
        EXPECT_EQ(*firstCalls, (std::vector<std::string>{created, "getSynaplexVersion ctx", "deleteContext ctx"}));
        EXPECT_TRUE(loader.bindBackend(false));
    }
    // Still three calls after destruction: once replaced, the first library gets nothing more.
    EXPECT_EQ(firstCalls->size(), 3u);
    EXPECT_EQ(*secondCalls, (std::vector<std::string>{created, "getSynaplexVersion ctx", "deleteContext ctx"}));
}

// Without its own folder the loader would search from the root, where anyone can plant a library.
TEST_F(LoaderTest, APlugInWhoseFolderCannotBeFoundLoadsNothingAndSaysWhy) {
    // A heap address lies in no loaded module, so the loader can find no folder for it.
    const auto outsideAnyModule = std::make_unique<char>();
    SynaplexLoader loader(flags, modelName, productName);
    EXPECT_FALSE(loader.loadBackend(outsideAnyModule.get(), SynaplexLoader::onnxVariant, 0, u""));
    EXPECT_TRUE(loader.libraryPath().empty());
    EXPECT_EQ(standin::takeSinkMessages(),
              (std::vector<Message>{{"Synaplex:\nSynaplex libs not loaded: the plug-in's own folder cannot be found.",
                                     "Kestrova Synaplex error"}}));
}

TEST_F(LoaderTest, CallThroughsPassTheContextAndArgumentsOnAndDestructionDeletesTheContext) {
    const std::vector<std::string>* calls = nullptr;
    {
        SynaplexLoader loader(flags, modelName, productName);
        calls = &callsOf(loadFake(loader, completeFake));
        ASSERT_TRUE(loader.bindBackend(false));

        char information[32] = {};
        loader.initializeSynaplex("Kestrova Shadelift Premiere", 4, information);
        // The fake writes its build text into the caller's buffer, as the 4 passed here allows.
        EXPECT_STREQ(information, "Fake build");
        EXPECT_EQ(loader.getSynaplexVersion(nullptr, nullptr, false), 1.2054f);
        const char model[] = "net";
        // sizeof model is 4 ("net" plus its terminator), which is the 4 in the logged "loadModelEx
        // ctx 4 in out 2 3".
        EXPECT_TRUE(loader.loadModelEx(model, sizeof model, "in", "out", 2, 3));
        // 36 floats, the product of the first three size arguments passed below (4, 3, 3).
        float samples[4 * 3 * 3] = {};
        bool progressReported = false;
        // Captures nothing, so it converts to the plain function pointer the call-through takes;
        // the reported flag reaches it through the user pointer.
        auto progress = [](void* reported, float, int32_t) {
            *static_cast<bool*>(reported) = true;
            return false;
        };
        // With the default echo behaviour, the fake returns the very samples pointer it was given.
        EXPECT_EQ(loader.predictByTilesFloat(samples, 4, 3, 3, 1152, 896, 2, progress, &progressReported), samples);
        EXPECT_TRUE(progressReported);
        // An 8-byte buffer cuts "Fake failure" to 7 characters plus the terminator, giving "Fake
        // fa"; the fake logs the size as 8.
        char errorText[8];
        loader.getErrorText(errorText, sizeof errorText);
        EXPECT_STREQ(errorText, "Fake fa");
        loader.deallocateImage();
        loader.deallocateModel();
    }
    // The first getSynaplexVersion comes from binding, the second from the explicit call;
    // deleteContext comes last, from destruction.
    EXPECT_EQ(*calls, (std::vector<std::string>{"createContext 7 segmentationShadelift", "getSynaplexVersion ctx",
                                                "initializeSynaplex ctx Kestrova Shadelift Premiere 4",
                                                "getSynaplexVersion ctx", "loadModelEx ctx 4 in out 2 3",
                                                "predictByTilesFloat ctx 4 3 3 1152 896 2", "getErrorText ctx 8",
                                                "deallocateImage ctx", "deallocateModel ctx", "deleteContext ctx"}));
}

// Whether the library at `path` is loaded in this process, without loading it.
bool isLoaded(const fs::path& path) {
#ifdef _WIN32
    return GetModuleHandleW(path.wstring().c_str()) != nullptr;
#else
    // RTLD_NOLOAD returns a handle only when the library is already loaded, and it raises the
    // reference count, so dlclose balances it; GetModuleHandleW raises no count.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
#endif
}

// The context is made with the loader's flags, and the library is let go with the loader.
TEST_F(LoaderTest, TheContextGetsTheLoadersFlagsAndDestructionUnloadsTheLibrary) {
    fs::path library;
    {
        // Flags of 3 rather than the usual 7 show that the context gets the loader's flags and not
        // a fixed value.
        SynaplexLoader loader(3, modelName, productName);
        library = loadFake(loader, completeFake);
        ASSERT_TRUE(loader.bindBackend(false));
        EXPECT_TRUE(isLoaded(library));
        // A handle of the test's own for the calls, given back: the loader's is the last.
        const platform::LibraryHandle ours = platform::loadLibrary(library.string());
        const auto calls = reinterpret_cast<FakeCallsFunction>(platform::findSymbol(ours, fakeCallsSymbol));
        ASSERT_NE(calls, nullptr);
        EXPECT_EQ(calls()->front(), "createContext 3 segmentationShadelift");
        platform::unloadLibrary(ours);
    }
#ifndef SHADELIFT_SANITIZED  // sanitizer builds keep unloaded libraries mapped
    // Only the loader's handle was left, so its destruction is what unloads the library.
    EXPECT_FALSE(isLoaded(library));
#endif
}

TEST_F(LoaderTest, ErrorTextIsReadThroughABufferOf2048Bytes) {
    SynaplexLoader loader(flags, modelName, productName);
    const std::vector<std::string>& calls = callsOf(loadFake(loader, completeFake));
    ASSERT_TRUE(loader.bindBackend(false));
    struct Case {
        int32_t maximumLength;
        int32_t sizePassed;
        const char* text;
    };
    // The size passed is the smaller of the request and 2048: 4096 becomes 2048; 5 gives "Fake" (4
    // characters plus the terminator); 1 leaves room only for the terminator, giving "".
    for (const Case& c : {Case{4096, 2048, "Fake failure"}, Case{2048, 2048, "Fake failure"}, Case{5, 5, "Fake"},
                          Case{1, 1, ""}}) {
        SCOPED_TRACE(c.maximumLength);
        EXPECT_EQ(loader.getErrorText(c.maximumLength), c.text);
        EXPECT_EQ(calls.back(), "getErrorText ctx " + std::to_string(c.sizePassed));
    }
}

TEST_F(LoaderTest, LoadModelExNeedsTheFunctionAndAContext) {
    for (const char* fake : {"FakeBackendWithoutLoadModelEx", "FakeBackendWithoutContext"}) {
        SCOPED_TRACE(fake);
        SynaplexLoader loader(flags, modelName, productName);
        const fs::path library = loadFake(loader, fake, platform::libraryFileName(fake));
        // The result is not checked: one fake binds and the other fails, and in both cases
        // loadModelEx must not reach the backend.
        loader.bindBackend(false);
        const char model[] = "net";
        EXPECT_FALSE(loader.loadModelEx(model, sizeof model, "", "", 1, 1));
        const std::vector<std::string>& calls = callsOf(library);
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                                 [](const std::string& call) { return call.starts_with("loadModelEx"); }));
    }
}

TEST_F(LoaderTest, TheContextIsCreatedOnceFromTheModelNameCutTo255Bytes) {
    // A 300-byte name reaches createContext cut to 255 'm's, as the expected calls show.
    SynaplexLoader loader(flags, std::string(300, 'm'), productName);
    const std::vector<std::string>& calls = callsOf(loadFake(loader, completeFake));
    ASSERT_TRUE(loader.bindBackend(false));
    const SynaplexHandle context = loader.context();
    // A second bind keeps the same context and creates none; it only asks the version again.
    ASSERT_TRUE(loader.bindBackend(false));
    EXPECT_EQ(loader.context(), context);
    EXPECT_EQ(calls, (std::vector<std::string>{"createContext 7 " + std::string(255, 'm'), "getSynaplexVersion ctx",
                                               "getSynaplexVersion ctx"}));
}

TEST_F(LoaderTest, TheRealBackendBindsAndPassesTheChecks) {
    const fs::path synaplexFolder = plugInFolder / "synaplex";
    fs::create_directories(synaplexFolder);
    // The real backend needs its runtime files next to it in the synaplex folder.
    std::vector<std::string> files = platform::backendRuntimeFileNames();
    files.push_back(backendFile);
    for (const std::string& file : files) fs::copy_file(fs::path(SYNAPLEX_DEPLOY_DIR) / file, synaplexFolder / file);

    SynaplexLoader loader(flags, modelName, productName);
    ASSERT_TRUE(loader.loadBackend(plugInMarker, SynaplexLoader::onnxVariant, 0, u""));
    ASSERT_TRUE(loader.bindBackend(false));
    EXPECT_NE(loader.context(), nullptr);
    // The real backend reports version 1.205 through the bound call-through.
    EXPECT_EQ(loader.getSynaplexVersion(nullptr, nullptr, false), 1.205f);
    EXPECT_TRUE(standin::takeSinkMessages().empty());
}

}  // namespace
