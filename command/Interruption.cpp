#include "Interruption.h"

#include "platform/Interrupt.h"

namespace shadelift::cli {

std::optional<CommandFailure> interruption() {
    if (const int status = platform::interruptExitStatus())
        return CommandFailure("interrupted; nothing was written", status);
    return std::nullopt;
}

void stopIfInterrupted() {
    if (auto failure = interruption()) throw *failure;
}

}  // namespace shadelift::cli
