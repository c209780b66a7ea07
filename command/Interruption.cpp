/*
 * Turns a pending user interrupt into an Interrupted failure that carries the exit status the
 * platform reports.
 */
#include "Interruption.h"

#include "platform/Interrupt.h"

namespace shadelift::cli {

std::optional<Interrupted> interruption(const std::string& completed) {
    // A zero status means no interrupt came.
    if (const int status = platform::interruptExitStatus()) return Interrupted("interrupted; " + completed, status);
    return std::nullopt;
}

void stopIfInterrupted(const std::string& completed) {
    if (auto failure = interruption(completed)) throw *failure;
}

}  // namespace shadelift::cli
