#pragma once
// Ctrl-C, requests to terminate and the terminal closing: the stand-in for a
// console control handler. Once caught, they no longer end the process at once; the program
// looks for them at its own safe points, cleans up and ends itself.

namespace platform {

void catchInterrupts();

// 0 while none came; else the exit status that reports it (130 for Ctrl-C).
int interruptExitStatus();

}  // namespace platform
