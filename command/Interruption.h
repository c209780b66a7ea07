#pragma once

#include <optional>

#include "CommandFailure.h"

namespace shadelift::cli {

// The failure that reports the user's interrupt; none while no interrupt came.
std::optional<CommandFailure> interruption();

// Ends the command once the user has asked it to stop.
void stopIfInterrupted();

}  // namespace shadelift::cli
