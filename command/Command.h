#pragma once

#include <string>

#include "Options.h"

namespace shadelift::cli {

// The plug-in file installed beside this program.
std::string installedPlugIn();

// Retouches options.input into options.output, or options.inputs into options.outputFolder.
// Throws CommandFailure when it cannot.
void runCommand(const Options& options);

}  // namespace shadelift::cli
