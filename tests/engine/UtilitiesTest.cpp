// The plug-in's toolbox: image records, text conversion, module folder,
// per-user settings and message boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ImageBuffer.h"
#include "TestEnvironment.h"
#include "platform/Export.h"
#include "platform/MemoryLimit.h"
#include "platform/UserSettings.h"
#include "utils_messages.h"
#include "utils_module.h"
#include "utils_settings.h"
#include "utils_text.h"

namespace {

// One message box as the sink received it, with the thread it arrived on, so the Messages test can
// check both the wording and that the box was not raised on the caller's thread.
struct Box {
    std::string text, caption;
    std::thread::id thread;
};
// Guards boxes, because the sink is reached from a thread other than the test's while the test
// clears and reads the vector from its own.
std::mutex boxesLock;
std::vector<Box> boxes;

}  // namespace

// Appends each box it receives under boxesLock; the Messages test reads what is recorded here
// instead of any box on screen.
PLATFORM_EXPORT void shadeliftMessageSink(const char* text, const char* caption) {
    std::lock_guard lock(boxesLock);
    boxes.push_back({text, caption, std::this_thread::get_id()});
}

namespace {

using namespace shadelift;
namespace fs = std::filesystem;

// 1920 x 1080 x 3 is 6,220,800 samples, so the sample at index 6,220,802 written below is in the
// spare pixel.
TEST(ImageRecords, AllocateKeepsAMatchingBufferAndReplacesOthers) {
    ImageRecord record;
    ASSERT_TRUE(image::allocate(record, 1920, 1080, 3));
    const float* first = record.data;
    // The spare pixel: 6,220,803 samples are writable.
    record.data[1920 * 1080 * 3 + 2] = 1.0f;
    // The same width, height and channels keep the buffer: the pointer must not change.
    ASSERT_TRUE(image::allocate(record, 1920, 1080, 3));
    EXPECT_EQ(record.data, first);
    // A different channel count replaces the buffer, and the record's shape fields follow the new
    // request.
    ASSERT_TRUE(image::allocate(record, 1920, 1080, 1));
    EXPECT_EQ(record.numChannels, 1);

    // Even 0 x 0 gives a buffer, since the spare pixel is still allocated.
    ASSERT_TRUE(image::allocate(record, 0, 0, 3));
    EXPECT_NE(record.data, nullptr);
    // 2^30 x 2^30 x 3 samples cannot be allocated: the call fails and leaves the record empty,
    // with a null buffer and zero width.
    EXPECT_FALSE(image::allocate(record, 1 << 30, 1 << 30, 3));
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.width, 0);
    // Releasing an empty record, and releasing it twice, must both be harmless.
    image::release(record);
    image::release(record);
}

TEST(ImageRecords, CopyFromCopiesSamplesOnceAndNotOntoItself) {
    ImageRecord source, destination;
    ASSERT_TRUE(image::allocate(source, 3, 2, 3));
    for (int i = 0; i < 18; ++i) source.data[i] = static_cast<float>(i);
    ASSERT_TRUE(image::copyFrom(destination, source));
    EXPECT_EQ(std::vector<float>(destination.data, destination.data + 18),
              std::vector<float>(source.data, source.data + 18));
    // pixelCount counts pixels, not samples: 3 x 2 is 6, though 18 samples were copied.
    EXPECT_EQ(image::pixelCount(destination), 6u);
    // Copying a record onto itself succeeds and leaves its samples as they are.
    EXPECT_TRUE(image::copyFrom(source, source));
    // A record sharing the source's buffer under another shape keeps both: the
    // buffer is not released under the source.
    ImageRecord alias = source;
    alias.width = 2;
    alias.height = 3;
    EXPECT_TRUE(image::copyFrom(alias, source));
    EXPECT_EQ(alias.data, source.data);
    EXPECT_EQ(alias.width, 2);
    EXPECT_EQ(alias.height, 3);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(source.data[i], static_cast<float>(i)) << i;
    image::release(source);
    image::release(destination);
}

// A released buffer goes back to the system whole: a process that may grow by
// three frame buffers makes, fills and releases one many times over. Run in a
// child process, which keeps the limit to itself.
#ifndef SHADELIFT_SANITIZED  // sanitizer builds keep the buffers on their heap, whose quarantine holds what is freed
TEST(ImageRecords, ReleaseGivesTheMemoryBack) {
    // The threadsafe style starts the child as a fresh run of the test binary rather than a fork
    // of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int32_t side = 4096;  // 64 MiB of one-channel samples
            if (!platform::limitMemoryGrowth(192u << 20)) std::_Exit(1);
            for (int i = 0; i < 16; ++i) {
                ImageRecord record;
                if (!image::allocate(record, side, side, 1)) std::_Exit(2);
                // Writing every sample, the spare one included, makes the system commit the pages.
                // Sixteen rounds of 64 MiB come to 1 GiB against a 192 MiB limit, so the loop only
                // finishes if each release returns its buffer.
                std::fill_n(record.data, image::pixelCount(record) + 1, 1.0f);
                image::release(record);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST(TextConversion, RoundTripsAndRefusesMalformedText) {
    const std::string text = "Kestrova \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € 😀
    const std::u16string wide = utf8ToWide(text);
    EXPECT_EQ(wide, u"Kestrova \u00e9\u20ac\U0001F600");
    EXPECT_EQ(wideToUtf8(wide), text);
    // Each malformed input yields an empty string, not a partial conversion.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "a\xFF"}) EXPECT_TRUE(utf8ToWide(bad).empty()) << bad;
    EXPECT_TRUE(wideToUtf8(std::u16string(1, char16_t(0xD800))).empty());
}

TEST(ModuleFolder, IsTheFolderOfTheModuleFile) {
    // On Linux /proc/self/exe names the running test binary, and moduleFolder is expected to give
    // that binary's folder.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(fs::path(moduleFolder()), self.parent_path());
}

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test, so the settings it reads and
// writes stay there.
class UserSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testsupport::uniqueTemporaryPath("shadelift-usersetting");
        fs::create_directories(folder);
        configHome.emplace("XDG_CONFIG_HOME", folder.string());
    }
    void TearDown() override {
        // The variable is restored before the folder it names is removed.
        configHome.reset();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::optional<testsupport::ScopedVariable> configHome;
};

TEST_F(UserSettingTest, AnAbsentValueIsStoredAsTheDefault) {
    // With the last argument true, an absent value is written as the default and returned, which
    // the key opened next confirms.
    EXPECT_EQ(readUserSetting(u"Kestrova Shadelift Premiere", "synaplexFlags", "0", true), "0");
    const auto key = platform::UserSettingsKey::open("SOFTWARE\\Kestrova Shadelift Premiere");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("synaplexFlags"), "0");
    key->writeString("synaplexFlags", "42");
    // Once a value is stored, it is returned instead of the default.
    EXPECT_EQ(readUserSetting(u"Kestrova Shadelift Premiere", "synaplexFlags", "0", true), "42");
    // With false, an absent value gives the default and creates nothing, so the key cannot be
    // opened afterwards.
    EXPECT_EQ(readUserSetting(u"Missing", "v", "d", false), "d");
    EXPECT_FALSE(platform::UserSettingsKey::open("SOFTWARE\\Missing"));
}

TEST(Messages, ShowTitleAndMessageOnAThreadOfTheirOwn) {
    {
        std::lock_guard lock(boxesLock);
        boxes.clear();
    }
    // Three calls but only two boxes: the message with text that is not valid UTF-8 records
    // nothing. The count is checked as soon as the calls return, so each box must be recorded by
    // then.
    showMessage("Kestrova Shadelift Premiere", "Not enough RAM to process the image!", "Error");
    showMessage("Synaplex", std::u16string(u"wide message"), "Warning");
    showMessage("Synaplex", "bad \xFF text", "Warning");
    std::lock_guard lock(boxesLock);
    ASSERT_EQ(boxes.size(), 2u);
    // The box text is the title, a colon, a line break, then the message.
    EXPECT_EQ(boxes[0].text, "Kestrova Shadelift Premiere:\nNot enough RAM to process the image!");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_NE(boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(boxes[1].text, "Synaplex:\nwide message");
}

}  // namespace
