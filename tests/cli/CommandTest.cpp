/*
 * Supplies the command-line tests' fixture and helpers. SetUp gives each test its own working
 * folder and a private home whose temp and config folders become TEMP and XDG_CONFIG_HOME, so
 * tests that run at the same time don't share logs or settings. shadelift runs the built command
 * as a child with collected output and error, optionally piping input, and returns the status with
 * both streams. FacesOnly hides SHADELIFT_ALL_SKIN from the command for its lifetime, and the read
 * helpers split a child's error stream at its first newline.
 */
#include "CommandTest.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"

namespace clitest {

namespace fs = std::filesystem;

std::string plugInFile() { return SHADELIFT_PLUGIN_FILE; }

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string firstErrorLine(platform::ChildProcess& program) {
    std::string line;
    char character;
    while (!line.ends_with('\n') && program.readError(&character, 1) == 1) line += character;
    return line;
}

std::string restOfError(platform::ChildProcess& program) {
    std::string rest;
    char character;
    while (program.readError(&character, 1) == 1) rest += character;
    return rest;
}

void CommandTest::SetUp() {
    // Static, so it is computed once from TEMP at the first SetUp, before SetUp points TEMP at the
    // test's home; otherwise later tests would nest under the previous test's folder.
    static const fs::path base = fs::path(platform::environmentVariable("TEMP").value_or("/tmp")) / "cli";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const fs::path path = base / name, home = base / (name + ".home");
    // Removed and recreated, so every run starts from empty folders.
    for (const fs::path& made : {path, home / "temp", home / "config"}) {
        fs::remove_all(made);
        fs::create_directories(made);
    }
    // Changes the whole process's working directory, which the child commands inherit.
    fs::current_path(path);
    folder = path.string();
    // The command's log and the backend's settings, apart from those of the tests that run at the same time.
    temporaryFolder = (home / "temp").string();
    setenv("TEMP", temporaryFolder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
}

namespace {

// shadelift with `arguments`, reading `input` when given, else nothing.
Outcome run(const std::vector<std::string>& arguments, const std::string* input) {
    std::vector<std::string> command{SHADELIFT_COMMAND};
    command.insert(command.end(), arguments.begin(), arguments.end());
    platform::ChildProcess program(command, input ? platform::ChildStream::pipe : platform::ChildStream::none,
                                   platform::ChildStream::collected, platform::ChildStream::collected);
    if (input) {
        program.write(input->data(), input->size());
        // Closing input lets the child see the end of its input; waiting before that could block
        // for good.
        program.closeInput();
    }
    const int status = program.wait();
    return {status, program.collectedOutput(), program.collectedError()};
}

}  // namespace

Outcome CommandTest::shadelift(const std::vector<std::string>& arguments) const { return run(arguments, nullptr); }

Outcome CommandTest::shadelift(const std::vector<std::string>& arguments, const std::string& input) const {
    return run(arguments, &input);
}

FacesOnly::FacesOnly() : allSkin_(platform::environmentVariable("SHADELIFT_ALL_SKIN")) {
    // Unset in this process so the children it starts inherit no value.
    unsetenv("SHADELIFT_ALL_SKIN");
}

FacesOnly::~FacesOnly() {
    // Restored only when a value existed before; a variable that was unset stays unset.
    if (allSkin_) setenv("SHADELIFT_ALL_SKIN", allSkin_->c_str(), 1);
}

std::set<std::string> CommandTest::files() const { return filesIn(folder); }

}  // namespace clitest
