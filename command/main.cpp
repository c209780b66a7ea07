// shadelift: retouches portraits in images and videos through the plug-in.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandFailure.h"
#include "Interruption.h"
#include "Options.h"
#include "RuntimeTelemetry.h"
#include "platform/Interrupt.h"
#include "platform/StandardStreams.h"

namespace {

void report(const std::string& lines) {
    std::istringstream stream(lines);
    for (std::string line; std::getline(stream, line);) platform::writeToUser("shadelift: " + line + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace shadelift::cli;
    // Before any thread starts. The backend would set it otherwise, as the
    // plug-in sets up on a thread of its own while this one copies the
    // environment for ffmpeg; the environment is not safe to change then.
    synaplex::keepRuntimeTelemetryOff();
    platform::catchInterrupts();
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << helpText();
            return 0;
        }
        if (options.version) {
            std::cout << versionText();
            return 0;
        }
        runCommand(options);
        return 0;
    } catch (const std::exception& error) {
        // A child program that the interrupt stopped fails in its own way; the interrupt is the reason,
        // told with what the job says it completed.
        if (const auto interrupted = interruption()) {
            report(dynamic_cast<const Interrupted*>(&error) ? error.what() : interrupted->what());
            return interrupted->exitStatus();
        }
        const auto* failure = dynamic_cast<const CommandFailure*>(&error);
        report(failure ? error.what() : std::string("unexpected failure: ") + error.what());
        return failure ? failure->exitStatus() : exitFailed;
    }
}
