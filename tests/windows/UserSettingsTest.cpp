// Per-user settings on Windows: keys and string values under
// HKEY_CURRENT_USER, checked against the registry itself.

#include <gtest/gtest.h>

#include "WindowsTestSupport.h"
#include "platform/UserSettings.h"
#include "utils_settings.h"

namespace {

// The same key as a wide literal for the system calls and as UTF-8 bytes for the code under test;
// its accented letters test the conversion between the two.
constexpr const wchar_t* testKey = L"SOFTWARE\\Shadelift Test \u00c9t\u00e9";
const std::string testKeyUtf8 = "SOFTWARE\\Shadelift Test \xC3\x89t\xC3\xA9";

class UserSettingsTest : public ::testing::Test {
protected:
    // Each test starts and ends without the key.
    void SetUp() override { wintest::deleteUserKey(testKey); }
    void TearDown() override { wintest::deleteUserKey(testKey); }
};

TEST_F(UserSettingsTest, OpenFailsUntilCreateMakesTheKey) {
    unsigned long error = 0;
    // Opening a key that does not exist fails and reports the system's ERROR_FILE_NOT_FOUND
    // through the out parameter.
    EXPECT_FALSE(platform::UserSettingsKey::open(testKeyUtf8, &error));
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(platform::UserSettingsKey::create(testKeyUtf8));
    EXPECT_TRUE(wintest::userKeyExists(testKey));
    EXPECT_TRUE(platform::UserSettingsKey::open(testKeyUtf8));
}

TEST_F(UserSettingsTest, ValuesAreUtf16StringsWithTheirTerminator) {
    const auto key = platform::UserSettingsKey::create(testKeyUtf8);
    ASSERT_TRUE(key);
    // The name and the value are given as UTF-8; the registry must hold them as UTF-16.
    ASSERT_TRUE(key->writeString("Gr\xC3\xBC\xC3\x9F" "e", "caf\xC3\xA9 \xE2\x82\xAC"));
    const auto stored = wintest::readUserValue(testKey, L"Gr\u00fc\u00dfe");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    // The stored bytes end in one terminator, which is counted in the value's size.
    EXPECT_EQ(stored->bytesAsText, std::wstring(L"caf\u00e9 \u20ac") + L'\0');
    EXPECT_EQ(key->readString("Gr\xC3\xBC\xC3\x9F" "e"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(key->readString("missing"), std::nullopt);
}

TEST_F(UserSettingsTest, StringsWithoutTerminatorAndExpandableStringsAreRead) {
    const auto key = platform::UserSettingsKey::create(testKeyUtf8);
    ASSERT_TRUE(key);
    const wchar_t unterminated[] = {L'4', L'2'};
    // These values are written straight through the system API, to test reading of forms that
    // writeString does not make: two characters with no terminator, an expandable string and a
    // number.
    RegSetKeyValueW(HKEY_CURRENT_USER, testKey, L"bare", REG_SZ, unterminated, sizeof unterminated);
    RegSetKeyValueW(HKEY_CURRENT_USER, testKey, L"expandable", REG_EXPAND_SZ, L"%TEMP%", sizeof L"%TEMP%");
    const DWORD number = 7;
    RegSetKeyValueW(HKEY_CURRENT_USER, testKey, L"number", REG_DWORD, &number, sizeof number);
    EXPECT_EQ(key->readString("bare"), "42");
    // The expandable string comes back unexpanded.
    EXPECT_EQ(key->readString("expandable"), "%TEMP%");
    // A value that is not a string reads as absent.
    EXPECT_EQ(key->readString("number"), std::nullopt);
}

// The plug-in's flags: an absent value is stored as the default, a stored one is read.
TEST_F(UserSettingsTest, ThePlugInStoresAnAbsentValueAsItsDefault) {
    // The plug-in names its key relative to SOFTWARE, as the check on SOFTWARE\Shadelift Missing
    // below shows.
    const std::u16string keyName = u"Shadelift Test \u00c9t\u00e9";
    // With the last argument true, an absent value is written with the default, and the default is
    // returned.
    EXPECT_EQ(shadelift::readUserSetting(keyName, "synaplexFlags", "0", true), "0");
    const auto stored = wintest::readUserValue(testKey, L"synaplexFlags");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytesAsText, std::wstring(L"0") + L'\0');
    wintest::writeUserValue(testKey, L"synaplexFlags", L"42");
    EXPECT_EQ(shadelift::readUserSetting(keyName, "synaplexFlags", "0", true), "42");
    // With it false, the default is returned and no key is created.
    EXPECT_EQ(shadelift::readUserSetting(u"Shadelift Missing", "v", "d", false), "d");
    EXPECT_FALSE(wintest::userKeyExists(L"SOFTWARE\\Shadelift Missing"));
}

}  // namespace
