#pragma once
// The shadelift command run as a user runs it, in a folder of its own for each test.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class ChildProcess;
}

namespace clitest {

struct Outcome {
    int status;
    std::string output;  // standard output
    std::string error;   // standard error
};

// The deployed plug-in and the backend beside it.
std::string plugInFile();

// The names of the files in `folder`.
std::set<std::string> filesIn(const std::string& folder);

// A running command's first line on its error stream (a pipe), with its end of line:
// by then it has started its job, and can be signalled.
std::string firstErrorLine(platform::ChildProcess& program);
// The rest of its error stream, to the end.
std::string restOfError(platform::ChildProcess& program);

class CommandTest : public ::testing::Test {
protected:
    // An empty folder, which becomes the working folder, and empty temporary and
    // settings folders for the command.
    void SetUp() override;

    // shadelift with these arguments, to its end.
    Outcome shadelift(const std::vector<std::string>& arguments) const;
    // The same with `input` on its standard input.
    Outcome shadelift(const std::vector<std::string>& arguments, const std::string& input) const;
    // The names of the files in the folder.
    std::set<std::string> files() const;

    std::string folder;
    std::string temporaryFolder;
};

// While it lives, the command retouches only the faces it finds, whatever all
// skin the tests' environment chose.
class FacesOnly {
public:
    FacesOnly();
    ~FacesOnly();
    FacesOnly(const FacesOnly&) = delete;
    FacesOnly& operator=(const FacesOnly&) = delete;

private:
    std::optional<std::string> allSkin_;
};

}  // namespace clitest
