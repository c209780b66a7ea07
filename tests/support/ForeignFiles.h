#pragma once
// What another user of a temporary folder that every user shares (/tmp) may
// put under the name of a log file, for tests that the log leaves it alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct ForeignFile {
    const char* name;
    // Puts it at `path`, given a file of the user's own, `victim`, to point at.
    std::function<void(const std::filesystem::path& path, const std::filesystem::path& victim)> make;
};

// Those that this process can make: giving a file away takes root.
inline std::vector<ForeignFile> foreignFiles() {
    namespace fs = std::filesystem;
    std::vector<ForeignFile> files{
        {"a link to the user's file",
         [](const fs::path& path, const fs::path& victim) { fs::create_symlink(victim, path); }},
        {"a second name of the user's file",
         [](const fs::path& path, const fs::path& victim) { fs::create_hard_link(victim, path); }}};
    if (geteuid() == 0)
        files.push_back({"another user's file, writable by all", [](const fs::path& path, const fs::path&) {
                             std::ofstream(path) << "theirs\n";
                             fs::permissions(path, fs::perms::all);
                             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                         }});
    return files;
}

inline std::string fileContents(const std::filesystem::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

}  // namespace testsupport
