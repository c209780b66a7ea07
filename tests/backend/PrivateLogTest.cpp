// The backend's log in a temporary folder that every user of a Linux machine
// shares (/tmp): the file is the user's alone, and whatever another user put
// under its name (a link to one of the user's files, a file of their own) is
// never written to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BackendLog.h"
#include "ForeignFiles.h"
#include "TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace synaplex;
using testsupport::fileContents;

class PrivateLog : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        temp.emplace("TEMP", folder.string());
    }
    void TearDown() override {
        temp.reset();
        fs::remove_all(folder);
    }
    const fs::path folder = testsupport::uniqueTemporaryPath("shadelift-private-log");
    std::optional<testsupport::ScopedVariable> temp;
};

TEST_F(PrivateLog, ANewLogIsReadableByTheUserAlone) {
    writeLog(logFileName, "line");
    EXPECT_EQ(fs::status(folder / logFileName).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PrivateLog, WhatAnotherUserPutInItsPlaceIsLeftAlone) {
    for (const testsupport::ForeignFile& c : testsupport::foreignFiles()) {
        const fs::path log = folder / logFileName, victim = folder / "victim";
        std::ofstream(victim) << "kept\n";
        c.make(log, victim);
        const std::string before = fileContents(log);
        writeLog(logFileName, "line");
        EXPECT_EQ(fileContents(victim), "kept\n") << c.name;
        EXPECT_EQ(fileContents(log), before) << c.name;
        fs::remove(log);
        fs::remove(victim);
    }
}

}  // namespace
