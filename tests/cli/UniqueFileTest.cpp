// platform::createUniqueFile (the command's temporary outputs) in a process
// whose other threads make files at the same time, as the many-images job's do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "TestEnvironment.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(UniqueFile, GetsTheUmasksPermissionsAndLeavesOtherThreadsFilesTheirs) {
    const fs::path folder = testsupport::uniqueTemporaryPath("shadelift-unique-file");
    fs::create_directories(folder);
    const mode_t saved = umask(027);
    std::atomic<bool> done = false;
    std::thread maker([&] {
        for (int i = 0; i < 20000; ++i) {
            const std::string made = platform::createUniqueFile(folder.string(), ".shadelift-", ".png");
            EXPECT_EQ(modeOf(made), 0640u) << made;
            fs::remove(made);
        }
        done = true;
    });
    // Another thread's new files, meanwhile: never with more permissions than the umask gives.
    const std::string other = (folder / "other").string();
    int wrong = 0;
    while (!done) {
        const int file = open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ASSERT_GE(file, 0);
        struct stat status {};
        fstat(file, &status);
        if ((status.st_mode & 0777) != 0640) ++wrong;
        close(file);
        unlink(other.c_str());
    }
    maker.join();
    umask(saved);
    EXPECT_EQ(wrong, 0);
    fs::remove_all(folder);
}

}  // namespace
