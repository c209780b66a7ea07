/*
 * Finds the temporary folder and builds from it the ordered list of log file names, logFileCount
 * in all, that a run's diagnostics may go to.
 */
#include "DiagnosticsLog.h"

#include <filesystem>

#include "platform/Environment.h"

namespace shadelift::cli {

namespace {

// More runs at once than this on one machine log nothing.
constexpr int logFileCount = 64;

}  // namespace

std::string temporaryFolder() {
    // An empty variable counts as unset, so an empty TEMP falls through to TMP.
    for (const char* name : {"TEMP", "TMP"})
        if (const auto value = platform::environmentVariable(name); value && !value->empty()) return *value;
    return std::filesystem::temp_directory_path().string();
}

std::vector<std::string> diagnosticsLogFiles() {
    const std::filesystem::path folder = temporaryFolder();
    std::vector<std::string> files{(folder / "shadelift.log").string()};
    // Numbering starts at 2 because the first name carries no number; with logFileCount 64 the
    // list holds 64 names, the last shadelift-64.log.
    for (int number = 2; number <= logFileCount; ++number)
        files.push_back((folder / ("shadelift-" + std::to_string(number) + ".log")).string());
    return files;
}

}  // namespace shadelift::cli
