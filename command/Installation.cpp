/*
 * Builds the path of a named file in the folder that holds the running executable.
 */
#include "Installation.h"

#include <filesystem>

#include "platform/Files.h"

namespace shadelift::cli {

std::string besideCommand(const std::string& fileName) {
    return (std::filesystem::path(platform::executableFile()).parent_path() / fileName).string();
}

}  // namespace shadelift::cli
