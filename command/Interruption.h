#pragma once

#include <optional>
#include <string>

#include "CommandFailure.h"

namespace shadelift::cli {

constexpr const char* nothingWritten = "nothing was written";

// The failure that reports the user's interrupt, with what the command has
// completed; none while no interrupt came.
class Interrupted : public CommandFailure {
public:
    using CommandFailure::CommandFailure;
};
std::optional<Interrupted> interruption(const std::string& completed = nothingWritten);

// Ends the command once the user has asked it to stop.
void stopIfInterrupted(const std::string& completed = nothingWritten);

}  // namespace shadelift::cli
