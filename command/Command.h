#pragma once

#include "Options.h"

namespace shadelift::cli {

// Retouches options.input into options.output, or options.inputs into options.outputFolder.
// Throws CommandFailure when it cannot.
void runCommand(const Options& options);

}  // namespace shadelift::cli
