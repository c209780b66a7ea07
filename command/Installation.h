#pragma once
// Where the command's companions are: the plug-in and the image module are
// installed beside the command's own file.

#include <string>

namespace shadelift::cli {

std::string besideCommand(const std::string& fileName);

}  // namespace shadelift::cli
