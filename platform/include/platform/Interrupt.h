#pragma once
// Ctrl-C, requests to terminate, the terminal closing and the reader of the
// output going away: the stand-in for a console control handler. Once caught,
// they no longer end the process at once; the program looks for them at its own
// safe points, cleans up and ends itself. A hang-up ignored when the program
// started (nohup) stays ignored.

namespace platform {

void catchInterrupts();

// 0 while none came; else the exit status that reports it (130 for Ctrl-C, 141 for a closed pipe).
int interruptExitStatus();

}  // namespace platform
