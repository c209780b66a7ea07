// A user's first retouch, as a new user makes it: a fresh home and temporary
// folder, one photograph through the command and through the frei0r effect in
// ffmpeg. Afterwards nothing of ours may be anywhere but in the settings and
// the command's log, and no process may have reached for the network.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "CommandTest.h"
#include "TestMedia.h"
#include "platform/ChildProcess.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// The files below `folder`, as paths relative to it; folders only where empty.
std::set<std::string> contents(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory() && !fs::is_empty(entry.path())) continue;
        found.insert(fs::relative(entry.path(), folder).string());
    }
    return found;
}

class NothingLeavesTheMachine : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // Only the system's defaults say where things go: a new user sets none of these.
        home = fs::path(temporaryFolder).parent_path() / "fresh-home";
        tmp = fs::path(temporaryFolder).parent_path() / "fresh-tmp";
        trace = fs::path(temporaryFolder).parent_path() / "network.trace";
        for (const fs::path& made : {home, tmp}) {
            fs::remove_all(made);
            fs::create_directories(made);
        }
        fs::remove(trace);
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        for (const char* unset : {"TEMP", "TMP", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                  "ORT_DISABLE_TELEMETRY"})
            unsetenv(unset);
        writePicture(face(OIIO::TypeDesc::UINT8, 3), "face.png");
    }

    // Runs `arguments` under strace, which records every socket a process of
    // the tree opens; the program's exit status.
    int traced(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"strace", "-f", "-qq", "-e", "trace=socket", "-o", trace.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        platform::ChildProcess program(command, platform::ChildStream::none, platform::ChildStream::none,
                                       platform::ChildStream::collected);
        const int status = program.wait();
        EXPECT_EQ(status, 0) << program.collectedError();
        return status;
    }

    // The internet sockets the traced processes opened (local ones are the system's own business).
    std::string internetSockets() const {
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        std::string found;
        const std::string all = text.str();
        const std::regex internet(R"(socket\(AF_INET6?,[^\n]*)");
        for (std::sregex_iterator at(all.begin(), all.end(), internet), end; at != end; ++at)
            found += at->str() + "\n";
        return found;
    }

    fs::path home, tmp, trace;
};

// The backend's and the plug-in's settings, where a user's settings live.
const std::set<std::string> settingsFiles{".config/SOFTWARE/Kestrova Shadelift Premiere.settings",
                                          ".config/SOFTWARE/Synaplex.settings"};

TEST_F(NothingLeavesTheMachine, TheCommandLeavesOnlyItsSettingsAndItsLog) {
    ASSERT_EQ(traced({SHADELIFT_COMMAND, "face.png", "out.png", "--quiet"}), 0);
    EXPECT_EQ(contents(home), settingsFiles);
    EXPECT_EQ(contents(tmp), std::set<std::string>{"shadelift.log"});
    EXPECT_EQ(files(), (std::set<std::string>{"face.png", "out.png"}));
    EXPECT_EQ(internetSockets(), "");
}

TEST_F(NothingLeavesTheMachine, TheEffectInFfmpegLeavesOnlyItsSettings) {
    setenv("FREI0R_PATH", SHADELIFT_FREI0R_DIR, 1);
    ASSERT_EQ(traced({"ffmpeg", "-v", "error", "-i", "face.png", "-vf", "frei0r=shadelift", "out.png"}), 0);
    EXPECT_EQ(contents(home), settingsFiles);
    EXPECT_EQ(contents(tmp), std::set<std::string>{});
    EXPECT_EQ(files(), (std::set<std::string>{"face.png", "out.png"}));
    EXPECT_EQ(internetSockets(), "");
}

}  // namespace
}  // namespace clitest
