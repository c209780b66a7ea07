#pragma once
// The backend and ONNX Runtime write diagnostic lines to the C++ standard
// output and log streams, which have no reader in a plug-in host. In a frei0r
// host they would reach the terminal, and ffmpeg's standard output may carry
// the video itself (-f nut -). The host's threads write to the same streams,
// so they are never switched off: each gets a filter, once, that drops what a
// thread writes while it works inside the engine and passes everything else to
// the stream's own buffer. The engine's messages for the user go to the
// standard error stream, which has no filter.

namespace shadelift::frei0r {

// Marks the calling thread as inside the engine while it lives.
class QuietDiagnostics {
public:
    QuietDiagnostics();
    QuietDiagnostics(const QuietDiagnostics&) = delete;
    QuietDiagnostics& operator=(const QuietDiagnostics&) = delete;
    ~QuietDiagnostics();
};

// Puts the filters on the output and log streams the first time it is called;
// they come off when the effect is unloaded, if the host has not replaced them
// since.
void filterDiagnostics();

}  // namespace shadelift::frei0r
