// The float tiled prediction's settings and log on Windows: the count under
// HKEY_CURRENT_USER\SOFTWARE\Synaplex and the log file in TEMP.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "WindowsTestSupport.h"

namespace shadelift::test {
namespace {

namespace fs = std::filesystem;
// The registry key, under HKEY_CURRENT_USER, where the backend keeps its count, its device name
// and its logging flag; each test starts and ends without it.
constexpr const wchar_t* synaplexKey = L"SOFTWARE\\Synaplex";

class TiledSettingsTest : public ::testing::Test {
protected:
    // Each test starts with no stored settings and an empty temporary folder, so any count or log
    // comes only from that test.
    void SetUp() override {
        wintest::deleteUserKey(synaplexKey);
        fs::remove_all(temp);
        fs::create_directories(temp);
    }
    void TearDown() override {
        // The last test leaves a key that denies every access, and it cannot be removed until its
        // access list is lifted, so allowUserKey must run before deleteUserKey.
        wintest::allowUserKey(synaplexKey);
        wintest::deleteUserKey(synaplexKey);
        fs::remove_all(temp);
    }

    // The stored bytes include the terminator, which is dropped so that results compare with plain
    // literals; an absent value reads as "(missing)" so that a failed expectation shows why.
    std::wstring stored(const wchar_t* name) const {
        const auto value = wintest::readUserValue(synaplexKey, name);
        if (!value) return L"(missing)";
        std::wstring text = value->bytesAsText;
        if (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }

    // The context reads its settings when it is initialised.
    static bool initializeAndLoad(BackendContext& context) {
        std::vector<char> information(1024);
        initializeSynaplex(context.handle(), "TiledSettingsTest", 0, information.data());
        return context.load("conv_nhwc_64.onnx");
    }

    float* predict(BackendContext& context, std::vector<float>& image, int width, int height) {
        return predictByTilesFloat(context.handle(), image.data(), width, height, 3, 64, 40, 1, nullptr, nullptr);
    }

    // The folder that TEMP points to in the tests; SetUp recreates it and TearDown removes it.
    const fs::path temp = fs::temp_directory_path() / "shadelift-tiled-settings";
};

TEST_F(TiledSettingsTest, CompletedPredictionsAdvanceTheStoredCount) {
    wintest::writeUserValue(synaplexKey, L"tilessplit", L"41");
    // TEMP is redirected for this scope, so a log, if one is written, lands in the test folder.
    wintest::ScopedVariable tempVariable(L"TEMP", temp.wstring());
    BackendContext context;
    ASSERT_TRUE(initializeAndLoad(context));
    std::vector<float> image = randomImage(90, 50, 3, 8);
    ASSERT_NE(predict(context, image, 90, 50), nullptr);
    // One completed prediction moves the count from 41 to 42; the second one below moves it to 43.
    EXPECT_EQ(stored(L"tilessplit"), L"42");
    EXPECT_EQ(stored(L"Device"), L"Synaplex ONNX");
    ASSERT_NE(predict(context, image, 90, 50), nullptr);
    EXPECT_EQ(stored(L"tilessplit"), L"43");
    // Without the logging value, no log is written.
    EXPECT_FALSE(fs::exists(temp / "synaplex.log"));
}

TEST_F(TiledSettingsTest, LoggingWritesLinesIntoTheTemporaryFolder) {
    wintest::writeUserValue(synaplexKey, L"logging", L"1");
    wintest::ScopedVariable tempVariable(L"TEMP", temp.wstring());
    BackendContext context;
    ASSERT_TRUE(initializeAndLoad(context));
    std::vector<float> image = randomImage(80, 80, 3, 10);
    ASSERT_NE(predict(context, image, 80, 80), nullptr);
    std::ifstream log(temp / "synaplex.log");
    std::vector<std::string> messages;
    // Each message is its line with the first two space-separated words cut off: "a b ***
    // Processing tile 0x0" gives "*** Processing tile 0x0".
    std::string line;
    while (std::getline(log, line)) messages.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    // An 80 by 80 image gives six lines: the start line, then tiles 0x0 up to 1x1 at positions 1
    // to 4, then one more.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages.front(), "*predictByTilesImageFloat start");
    EXPECT_EQ(messages[1], "*** Processing tile 0x0");
    EXPECT_EQ(messages[4], "*** Processing tile 1x1");
    // With no stored count, one prediction stores 1.
    EXPECT_EQ(stored(L"tilessplit"), L"1");
}

// A log it cannot open and a key that grants nothing cost the prediction
// nothing: it gives the map it gives with working ones, and no log appears.
TEST_F(TiledSettingsTest, PredictionsWorkAroundSettingsAndALogTheyCannotUse) {
    std::vector<float> image = randomImage(90, 50, 3, 8);
    // Each call makes a new context, so the settings are read afresh at initialisation. It copies
    // 90 × 50 = 4500 values of the map and gives an empty vector on failure, so the comparison
    // fails instead of reading a null map.
    const auto mapOf = [&] {
        BackendContext context;
        if (!initializeAndLoad(context)) return std::vector<float>();
        const float* map = predict(context, image, 90, 50);
        return map ? std::vector<float>(map, map + 90 * 50) : std::vector<float>();
    };
    wintest::ScopedVariable tempVariable(L"TEMP", temp.wstring());
    // The reference map, made with no key and no log.
    const std::vector<float> expected = mapOf();
    ASSERT_FALSE(expected.empty());

    // Logging on, and the log's name taken by a folder.
    wintest::writeUserValue(synaplexKey, L"logging", L"1");
    // A folder with the log's name makes opening the log file fail.
    fs::create_directory(temp / "synaplex.log");
    EXPECT_EQ(mapOf(), expected);
    // Nothing was written into that folder.
    EXPECT_TRUE(fs::is_empty(temp / "synaplex.log"));

    wintest::deleteUserKey(synaplexKey);
    // The key now exists but denies every access, so settings can be neither read nor created.
    ASSERT_TRUE(wintest::createDeniedUserKey(synaplexKey));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mapOf(), expected);
    // The backend reports the failure on standard output, with the system's code for a denied
    // access.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Failed to create folder in registry, error " +
                                                            std::to_string(ERROR_ACCESS_DENIED)),
              std::string::npos);
    // No count could be stored under the denied key.
    EXPECT_FALSE(wintest::readUserValue(synaplexKey, L"tilessplit"));
}

}  // namespace
}  // namespace shadelift::test
