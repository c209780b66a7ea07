#include "platform/Interrupt.h"

#include <signal.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void remember(int signal) { caughtSignal.store(signal); }

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = remember;
    sigemptyset(&action.sa_mask);
    // Restarted calls leave the libraries that run meanwhile undisturbed.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the run as Ctrl-C does, with nothing half-written,
    // unless the run was started to outlive it (nohup): then it stays ignored.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
    // So does the reader of the output going away (`| head`).
    sigaction(SIGPIPE, &action, nullptr);
}

int interruptExitStatus() {
    const int signal = caughtSignal.load();
    return signal ? 128 + signal : 0;
}

}  // namespace platform
