// The backend's settings, log and library loading on Windows: values under
// HKEY_CURRENT_USER\SOFTWARE\Synaplex, the log in TEMP (else TMP), and the
// system's own texts when a library does not load.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BackendLog.h"
#include "BackendSettings.h"
#include "RuntimeLibraries.h"
#include "platform/Graphics.h"
#include "platform/Library.h"
#include "WindowsTestSupport.h"

namespace synaplex {
namespace {

namespace fs = std::filesystem;
// The key under HKEY_CURRENT_USER that the settings read with the section name "Synaplex". The
// wintest helpers inspect and change it directly, without going through the code under test.
constexpr const wchar_t* synaplexKey = L"SOFTWARE\\Synaplex";

class RegistrySettingsTest : public ::testing::Test {
protected:
    // Each test starts with no key, so that whether a read creates the key can be seen.
    void SetUp() override { wintest::deleteUserKey(synaplexKey); }
    void TearDown() override {
        // A test may leave behind a key that grants the user nothing. Access is given back first
        // so that the delete after it can succeed.
        wintest::allowUserKey(synaplexKey);
        wintest::deleteUserKey(synaplexKey);
    }
};

TEST_F(RegistrySettingsTest, FirstReadCreatesTheKeyEmptyAndGivesDefaults) {
    EXPECT_FALSE(wintest::userKeyExists(synaplexKey));
    // With create set to true, the first read makes the key but stores no value: tilessplit is
    // still absent afterwards, and the default 0 comes back for both names.
    EXPECT_EQ(readIntSetting("Synaplex", "tilessplit", 0, true), 0);
    EXPECT_TRUE(wintest::userKeyExists(synaplexKey));
    EXPECT_FALSE(wintest::readUserValue(synaplexKey, L"tilessplit"));
    EXPECT_EQ(readIntSetting("Synaplex", "logging", 0, true), 0);
}

TEST_F(RegistrySettingsTest, ReadWithoutCreateLeavesNoKey) {
    // With create set to false, the default "5" comes back as text and no key is made.
    EXPECT_EQ(readSetting("Synaplex", "logging", "5", false), "5");
    EXPECT_FALSE(wintest::userKeyExists(synaplexKey));
}

TEST_F(RegistrySettingsTest, WrittenValuesAreStringsWithTheirTerminator) {
    ASSERT_TRUE(writeSetting("Synaplex", "Device", "Synaplex ONNX"));
    const auto stored = wintest::readUserValue(synaplexKey, L"Device");
    ASSERT_TRUE(stored);
    // The value is stored as REG_SZ, and its bytes include the terminating null, hence the
    // trailing L'\0'. readSetting gives the text back without it.
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored->bytesAsText, std::wstring(L"Synaplex ONNX") + L'\0');
    EXPECT_EQ(readSetting("Synaplex", "Device", "", false), "Synaplex ONNX");
}

TEST_F(RegistrySettingsTest, NumbersParseAsTheStandardConversionDoes) {
    const struct {
        const wchar_t* stored;
        int32_t expected;
    } cases[] = {
        {L"1", 1}, {L"x1", 0}, {L"", 0}, {L" 12abc", 12}, {L"-7", -7}, {L"99999999999", 0}, {L"2147483647", 2147483647},
    };
    for (const auto& c : cases) {
        wintest::writeUserValue(synaplexKey, L"tilessplit", c.stored);
        // Each wide character is narrowed one by one, so that a failure names the stored case.
        EXPECT_EQ(readIntSetting("Synaplex", "tilessplit", 0, true), c.expected) << std::string(c.stored, c.stored + wcslen(c.stored));
    }
}

TEST_F(RegistrySettingsTest, ValuesOtherThanTextGiveTheDefault) {
    const DWORD number = 1;
    // Only text values are read: a REG_DWORD holding 1 is ignored, and the default 0 comes back.
    RegSetKeyValueW(HKEY_CURRENT_USER, synaplexKey, L"logging", REG_DWORD, &number, sizeof number);
    EXPECT_EQ(readIntSetting("Synaplex", "logging", 0, true), 0);
}

// A key that grants the user nothing: reads give their defaults and writes
// fail, each with its line on standard output, and nothing throws.
TEST_F(RegistrySettingsTest, AKeyThatCannotBeOpenedGivesDefaultsAndRefusesWrites) {
    ASSERT_TRUE(wintest::createDeniedUserKey(synaplexKey));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(readIntSetting("Synaplex", "logging", 0, true), 0);
    EXPECT_EQ(readIntSetting("Synaplex", "tilessplit", 3, true), 3);
    EXPECT_FALSE(writeSetting("Synaplex", "Device", "Synaplex ONNX"));
    // Each failing call prints this line, followed by an empty line. There are three calls, two
    // reads and one write, so the expected output is three copies.
    const std::string denied = "Failed to create folder in registry, error " + std::to_string(ERROR_ACCESS_DENIED) + "\n\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), denied + denied + denied);
    EXPECT_FALSE(wintest::readUserValue(synaplexKey, L"Device"));
}

// tempFolder prefers TEMP over TMP and adds a trailing backslash; with neither variable set it
// gives empty text. Each block's ScopedVariables put the real values back when the block ends.
TEST(TemporaryFolder, IsTempElseTmpWithABackslash) {
    {
        wintest::ScopedVariable temp(L"TEMP", L"C:\\Temp Folder");
        wintest::ScopedVariable tmp(L"TMP", L"C:\\T");
        EXPECT_EQ(tempFolder(), "C:\\Temp Folder\\");
    }
    {
        wintest::ScopedVariable temp(L"TEMP", std::nullopt);
        wintest::ScopedVariable tmp(L"TMP", L"C:\\T");
        EXPECT_EQ(tempFolder(), "C:\\T\\");
    }
    {
        wintest::ScopedVariable temp(L"TEMP", std::nullopt);
        wintest::ScopedVariable tmp(L"TMP", std::nullopt);
        EXPECT_EQ(tempFolder(), "");
    }
}

TEST(TemporaryFolder, TheLogGoesIntoAFolderWithAnyName) {
    // The folder name has letters outside ASCII, so the log path has to carry them intact to open
    // the file.
    const fs::path folder = fs::temp_directory_path() / L"shadelift-log-\u00e9t\u00e9";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        wintest::ScopedVariable temp(L"TEMP", folder.wstring());
        writeLog("synaplex.log", "first");
        writeLog("synaplex.log", "second");
    }
    std::ifstream log(folder / "synaplex.log");
    std::string line;
    std::vector<std::string> messages;
    while (std::getline(log, line)) messages.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
    // The stream is closed before the folder is removed, so that the removal does not run into an
    // open file.
    log.close();
    fs::remove_all(folder);
}

// A log that cannot be opened loses its line, says nothing and fails nothing.
TEST(TemporaryFolder, ALogThatCannotBeOpenedIsLeftAlone) {
    const fs::path folder = fs::temp_directory_path() / L"shadelift-log-blocked";
    fs::remove_all(folder);
    // A folder named synaplex.log stands where the log file would be, so opening the log fails.
    // The second pass points TEMP at a folder that does not exist.
    fs::create_directories(folder / "synaplex.log");
    for (const fs::path& temporary : {folder, folder / "missing"}) {
        wintest::ScopedVariable temp(L"TEMP", temporary.wstring());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        writeLog("synaplex.log", "lost");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << temporary;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << temporary;
    }
    // The folder stays empty, and the missing folder is not created: writeLog makes no folders.
    EXPECT_TRUE(fs::is_empty(folder / "synaplex.log"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    fs::remove_all(folder);
}

// A library missing from the backend's folder fails with the system's own
// text for the missing module.
TEST(RuntimeLibraryLoading, AMissingLibraryFailsWithTheSystemText) {
    const fs::path empty = fs::temp_directory_path() / "shadelift-no-runtime";
    fs::create_directories(empty);
    const platform::DirectMlLoad directMl = platform::loadDirectMl(empty.string());
    EXPECT_FALSE(directMl.ok);
    EXPECT_EQ(directMl.library.module, nullptr);
    // The expected text is taken from the system for ERROR_MOD_NOT_FOUND, and loadDirectMl adds
    // its fixed prefix in front. It must not be empty, or the comparison would prove little.
    const std::string systemText = wintest::systemMessage(ERROR_MOD_NOT_FOUND);
    EXPECT_NE(systemText, "");
    EXPECT_EQ(directMl.error, "Library loading failed, OS reports: " + systemText);

    EXPECT_EQ(platform::loadLibrary((empty / "onnxruntime.dll").string()), nullptr);
    EXPECT_EQ(platform::lastSystemErrorCode(), static_cast<unsigned long>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(platform::lastSystemErrorText(), systemText);
    // Reading the text keeps the code for the next reader.
    EXPECT_EQ(platform::lastSystemErrorCode(), static_cast<unsigned long>(ERROR_MOD_NOT_FOUND));
    fs::remove_all(empty);
}

TEST(RuntimeLibraryLoading, TheBackendFolderIsAWindowsPath) {
    // The test program links the backend's core: its folder is the program's.
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring path(program, length);
    // GetModuleFileNameW with a null module gives the executable's path. Cutting it at the last
    // backslash leaves the folder that libraryFolder must return, with backslashes.
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    EXPECT_EQ(libraryFolder(), std::string(folder.begin(), folder.end()));
}

}  // namespace
}  // namespace synaplex
