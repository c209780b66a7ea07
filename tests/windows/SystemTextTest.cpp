// Text at the Windows boundary: UTF-8 and UTF-16 through the system's code
// page conversions, environment variables, and the system's error texts.

#include <gtest/gtest.h>

#include "WindowsTestSupport.h"
#include "platform/Environment.h"
#include "platform/Library.h"
#include "platform/Text.h"

namespace {

// The same text is given as UTF-8 bytes and as UTF-16. It includes a character outside the basic
// plane, which takes a surrogate pair in UTF-16. toUtf8 takes wchar_t text, which is UTF-16 on
// Windows.
TEST(SystemText, Utf8AndUtf16RoundTripAndRejectMalformedText) {
    const std::string text = "Kestrova \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string wide = u"Kestrova \u00e9\u20ac\U0001F600";
    EXPECT_EQ(platform::utf8ToUtf16(text), wide);
    EXPECT_EQ(platform::utf16ToUtf8(wide), text);
    EXPECT_EQ(platform::toUtf8(L"Kestrova \u00e9\u20ac\U0001F600"), text);
    // Each malformed input gives an empty result, never a partial conversion. Since empty input
    // also gives empty, emptiness alone cannot tell failure from empty text.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "a\xFF"})
        EXPECT_TRUE(platform::utf8ToUtf16(bad).empty()) << bad;
    // A lone surrogate unit cannot be encoded as UTF-8, so the result is empty.
    EXPECT_TRUE(platform::utf16ToUtf8(std::u16string(1, char16_t(0xD800))).empty());
    EXPECT_TRUE(platform::utf8ToUtf16("").empty());
}

TEST(SystemText, EnvironmentVariablesAreReadAsUtf8) {
    {
        wintest::ScopedVariable variable(L"SHADELIFT_TEST_VALUE", L"C:\\Temp\\\u00e9t\u00e9");
        EXPECT_EQ(platform::environmentVariable("SHADELIFT_TEST_VALUE"), "C:\\Temp\\\xC3\xA9t\xC3\xA9");
    }
    // Once the scope ends, the variable is removed again, so reading it gives nullopt.
    EXPECT_EQ(platform::environmentVariable("SHADELIFT_TEST_VALUE"), std::nullopt);
}

TEST(SystemText, ErrorTextsAreTheSystemsOwn) {
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_DLL_INIT_FAILED}) {
        // Each code is set directly. The text must match the system's, and the code must still be
        // readable after the text has been read.
        SetLastError(code);
        EXPECT_EQ(platform::lastSystemErrorText(), wintest::systemMessage(code)) << code;
        EXPECT_EQ(platform::lastSystemErrorCode(), code);
    }
    SetLastError(0);
    // With no error set, the text is empty.
    EXPECT_EQ(platform::lastSystemErrorText(), "");
}

TEST(SystemText, LibrariesAreFoundByWindowsNames) {
    EXPECT_EQ(platform::pathSeparator, '\\');
    EXPECT_EQ(platform::libraryFileName("SynaplexONNXDemo"), "SynaplexONNXDemo.dll");
    EXPECT_STREQ(platform::onnxRuntimeFileName, "onnxruntime.dll");
    platform::LibraryHandle kernel = platform::loadLibrary("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(platform::findSymbol(kernel, "GetLastError"), nullptr);
    EXPECT_EQ(platform::findSymbol(kernel, "NoSuchFunction"), nullptr);
    // A symbol lookup that fails leaves ERROR_PROC_NOT_FOUND as the last error code.
    EXPECT_EQ(platform::lastSystemErrorCode(), static_cast<unsigned long>(ERROR_PROC_NOT_FOUND));
    platform::unloadLibrary(kernel);
}

}  // namespace
