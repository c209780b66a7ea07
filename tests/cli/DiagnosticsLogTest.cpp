// The command's log of the libraries' diagnostics, in a temporary folder that
// every user of a machine may share: the user's alone, never reached through a
// link, and one run's alone while several run at once (a farm's ranges).

#include <filesystem>
#include <fstream>

#include "CommandTest.h"
#include "ForeignFiles.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

using CliDiagnosticsLog = CommandTest;
using testsupport::fileContents;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

constexpr fs::perms userAlone = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(CliDiagnosticsLog, IsTheUsersAlone) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    ASSERT_EQ(shadelift({"face.png", "out.png", "--quiet"}).status, 0);
    const fs::path log = fs::path(temporaryFolder) / "shadelift.log";
    EXPECT_EQ(fs::symlink_status(log).permissions(), userAlone);
    EXPECT_NE(fileContents(log).find("runModel"), std::string::npos);
}

TEST_F(CliDiagnosticsLog, WhatAnotherUserPutInItsPlaceIsLeftAlone) {
    writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    const fs::path temp(temporaryFolder);
    for (const testsupport::ForeignFile& c : testsupport::foreignFiles()) {
        const fs::path log = temp / "shadelift.log", victim = temp / "victim";
        std::ofstream(victim) << "kept\n";
        c.make(log, victim);
        const std::string before = fileContents(log);
        const Outcome run = shadelift({"face.png", "out.png", "--quiet", "--overwrite"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.error;
        EXPECT_EQ(fileContents(victim), "kept\n") << c.name;
        EXPECT_EQ(fileContents(log), before) << c.name;
        // The run logs under the next name instead.
        EXPECT_EQ(fs::symlink_status(temp / "shadelift-2.log").permissions(), userAlone) << c.name;
        EXPECT_NE(fileContents(temp / "shadelift-2.log").find("runModel"), std::string::npos) << c.name;
        fs::remove(log);
        fs::remove(victim);
        fs::remove(temp / "shadelift-2.log");
    }
}

TEST_F(CliDiagnosticsLog, ARunStartedWhileAnotherLogsKeepsALogOfItsOwn) {
    // The backend tells each run of its network in the log; each portrait differs
    // from the one before, which would otherwise be retouched without one.
    const int count = 6;
    fs::create_directory("shoot");
    OIIO::ImageBuf portrait = readPicture(SHADELIFT_ASTRONAUT);
    for (int i = 0; i < count; ++i) {
        const float corner[3] = {i / 8.0f, 0, 0};
        portrait.setpixel(0, 0, corner);
        writePicture(portrait, "shoot/portrait" + std::to_string(i) + ".png");
    }
    platform::ChildProcess first({SHADELIFT_COMMAND, "shoot", "-o", "out"}, platform::ChildStream::none,
                                 platform::ChildStream::none, platform::ChildStream::pipe);
    std::string error = firstErrorLine(first);
    ASSERT_TRUE(error.starts_with("shadelift: 1/6 files")) << error;
    // The second starts and ends while the first is logging.
    ASSERT_EQ(shadelift({SHADELIFT_ASTRONAUT, "one.png", "--quiet"}).status, 0);
    error += restOfError(first);
    ASSERT_EQ(first.wait(), 0) << error;

    const fs::path temp(temporaryFolder);
    const std::string firstLog = fileContents(temp / "shadelift.log"), secondLog = fileContents(temp / "shadelift-2.log");
    const size_t perImage = occurrences(secondLog, "runModel");
    EXPECT_GT(perImage, 0u) << secondLog;
    EXPECT_EQ(occurrences(firstLog, "runModel"), count * perImage) << firstLog;
    EXPECT_EQ(firstLog.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace clitest
