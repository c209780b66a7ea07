#include "DiagnosticsLog.h"

#include <filesystem>

#include "platform/Environment.h"

namespace shadelift::cli {

std::string diagnosticsLogFile() {
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (const char* name : {"TEMP", "TMP"})
        if (const auto value = platform::environmentVariable(name); value && !value->empty()) {
            folder = *value;
            break;
        }
    return (folder / "shadelift.log").string();
}

}  // namespace shadelift::cli
