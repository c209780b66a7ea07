// The backend's per-user settings, temporary folder and log line format.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "BackendLog.h"
#include "BackendSettings.h"
#include "TestEnvironment.h"
#include "platform/Library.h"

namespace {

namespace fs = std::filesystem;
using namespace synaplex;
using testsupport::ScopedVariable;

// Every test gets an empty settings folder of its own.
class UserSettingsTest : public ::testing::Test {
protected:
    // Clears any folder left under the same path. Pointing XDG_CONFIG_HOME at it keeps every
    // settings file of the test inside this folder.
    void SetUp() override {
        folder = testsupport::uniqueTemporaryPath("shadelift-settings");
        fs::remove_all(folder);
        fs::create_directories(folder);
        configHome.emplace("XDG_CONFIG_HOME", folder.string());
    }
    // The variable is restored before the folder is removed, so no later code sees a path that no
    // longer exists.
    void TearDown() override {
        configHome.reset();
        fs::remove_all(folder);
    }
    // A key named K is stored as folder/SOFTWARE/K.settings.
    fs::path keyFile(const std::string& key) const { return folder / "SOFTWARE" / (key + ".settings"); }

    fs::path folder;
    std::optional<ScopedVariable> configHome;
};

// Reading with create set makes the key's file even though it has no values, and leaves it 0 bytes
// long.
TEST_F(UserSettingsTest, FirstReadCreatesTheKeyEmptyAndGivesDefaults) {
    EXPECT_EQ(readIntSetting("Synaplex", "tilessplit", 0, true), 0);
    EXPECT_EQ(readIntSetting("Synaplex", "logging", 0, true), 0);
    ASSERT_TRUE(fs::exists(keyFile("Synaplex")));
    EXPECT_EQ(fs::file_size(keyFile("Synaplex")), 0u);
}

TEST_F(UserSettingsTest, ReadWithoutCreateLeavesNoKey) {
    EXPECT_EQ(readSetting("Other", "value", "fallback", false), "fallback");
    EXPECT_FALSE(fs::exists(keyFile("Other")));
}

// Values holding '=', a backslash, a newline and a carriage return must round-trip unchanged.
// Writing tilessplit twice keeps only the second value, 42.
TEST_F(UserSettingsTest, WrittenValuesReadBackVerbatim) {
    const std::string awkward = "a=b\\c\nd\re";
    ASSERT_TRUE(writeSetting("Synaplex", "Device", "Synaplex ONNX"));
    ASSERT_TRUE(writeSetting("Synaplex", "odd=name", awkward));
    ASSERT_TRUE(writeSetting("Synaplex", "tilessplit", "41"));
    ASSERT_TRUE(writeSetting("Synaplex", "tilessplit", "42"));
    EXPECT_EQ(readSetting("Synaplex", "Device", "", false), "Synaplex ONNX");
    EXPECT_EQ(readSetting("Synaplex", "odd=name", "", false), awkward);
    EXPECT_EQ(readIntSetting("Synaplex", "tilessplit", 0, false), 42);
}

// 255 characters still fit the read buffer. At 256 the read gives the default rather than a
// cut-off value.
TEST_F(UserSettingsTest, ValuesThatDoNotFitTheReadBufferGiveTheDefault) {
    ASSERT_TRUE(writeSetting("Synaplex", "long", std::string(255, '7')));
    EXPECT_EQ(readSetting("Synaplex", "long", "d", false), std::string(255, '7'));
    ASSERT_TRUE(writeSetting("Synaplex", "long", std::string(256, '7')));
    EXPECT_EQ(readSetting("Synaplex", "long", "d", false), "d");
}

// A key that climbs with ".." or backslashes is refused: the read gives the default, the write
// fails, and nothing appears beside the folder.
TEST_F(UserSettingsTest, KeyPathsCannotLeaveTheSettingsFolder) {
    EXPECT_EQ(readSetting("..\\..\\escape", "v", "d", true), "d");
    EXPECT_FALSE(writeSetting("..", "v", "x"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.settings"));
}

// Parsing skips leading spaces and stops at the first non-digit, so " 12abc" gives 12 and "0x10"
// gives 0. Text with no number, or a value outside int32, gives the default 99.
TEST(IntSettingParsing, FollowsTheStandardStringToIntRules) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"1", 1},           {" 12abc", 12},         {"-7", -7},   {"+3", 3},  {"x1", 99},
        {"", 99},           {"99999999999", 99},    {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL}, {"2147483648", 99}, {"  ", 99}, {"0x10", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIntSetting(c.text, 99), c.expected) << '"' << c.text << '"';
}

// Linux's; TemporaryFolder is Windows's counterpart.
TEST(TempFolder, PrefersTempThenTmpThenTmpdirThenSlashTmp) {
    const struct {
        std::optional<std::string> temp;
        std::optional<std::string> tmp;
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {"/t/a", "/t/b", "/t/c", "/t/a/"},
        {std::nullopt, "/t/b", "/t/c", "/t/b/"},
        {std::nullopt, std::nullopt, "/t/c", "/t/c/"},
        {std::nullopt, std::nullopt, std::nullopt, "/tmp/"},
    };
    // A ScopedVariable with nullopt unsets the variable for its scope. Each expected folder ends
    // in '/', even when the variable has none.
    for (const auto& c : cases) {
        ScopedVariable temp("TEMP", c.temp), tmp("TMP", c.tmp), tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(tempFolder(), c.expected);
    }
}

TEST(TempFolder, WithoutTempOrTmpTheLogGoesToTmpdirNotTheWorkingFolder) {
    const fs::path scratch = testsupport::uniqueTemporaryPath("shadelift-log-folder");
    fs::create_directories(scratch / "tmpdir");
    fs::create_directories(scratch / "working");
    // The working folder is restored before any expectation, so a failure cannot leave the process
    // in the scratch folder.
    const fs::path saved = fs::current_path();
    fs::current_path(scratch / "working");
    {
        ScopedVariable temp("TEMP", std::nullopt), tmp("TMP", std::nullopt),
            tmpdir("TMPDIR", (scratch / "tmpdir").string());
        // With TEMP and TMP unset, the log must land in TMPDIR, and the working folder must stay
        // empty.
        writeLog(logFileName, "line");
    }
    fs::current_path(saved);
    EXPECT_TRUE(fs::exists(scratch / "tmpdir" / logFileName));
    EXPECT_TRUE(fs::is_empty(scratch / "working"));
    fs::remove_all(scratch);
}

TEST(LogLine, StampsLocalTimeWithoutLeadingZeros) {
    std::tm time{};
    time.tm_year = 2025 - 1900;
    // std::tm counts months from 0, so 1 is February and is printed as "2".
    time.tm_mon = 1;
    time.tm_mday = 3;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    EXPECT_EQ(formatLogLine(time, "*** Checking version..."), "2025-2-3 9:5:7 *** Checking version...\n");
}

// Each call appends one line ending in its message. A TEMP folder that does not exist is not
// created, and the line is dropped.
TEST(LogFile, AppendsOneLinePerCallAndSkipsAnUnwritableFolder) {
    const fs::path folder = testsupport::uniqueTemporaryPath("shadelift-log");
    fs::create_directories(folder);
    std::optional<ScopedVariable> temp(std::in_place, "TEMP", folder.string());
    writeLog("test.log", "first");
    writeLog("test.log", "second");
    std::ifstream in(folder / "test.log");
    std::string line1, line2, rest;
    std::getline(in, line1);
    std::getline(in, line2);
    EXPECT_TRUE(line1.ends_with(" first")) << line1;
    EXPECT_TRUE(line2.ends_with(" second")) << line2;
    EXPECT_FALSE(std::getline(in, rest));

    // The stream is closed before TEMP moves, so the first file's handle is not held while the
    // folder is later removed.
    in.close();
    temp.emplace("TEMP", (folder / "missing").string());
    writeLog("test.log", "lost");
    EXPECT_FALSE(fs::exists(folder / "missing"));
    fs::remove_all(folder);
}

}  // namespace
