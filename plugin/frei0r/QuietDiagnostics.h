#pragma once
// The backend and ONNX Runtime write diagnostic lines to the C++ standard
// output and log streams, which have no reader in a plug-in host. In a frei0r
// host they would reach the terminal, and ffmpeg's standard output may carry
// the video itself (-f nut -). While it lives they are discarded; the engine's
// messages for the user go to the standard error stream, which stays.

#include <streambuf>

namespace shadelift::frei0r {

// Only under the render lock, so that two never overlap.
class QuietDiagnostics {
public:
    QuietDiagnostics();
    QuietDiagnostics(const QuietDiagnostics&) = delete;
    QuietDiagnostics& operator=(const QuietDiagnostics&) = delete;
    ~QuietDiagnostics();

private:
    std::streambuf* output_;
    std::streambuf* log_;
};

// The engine is destroyed when the library is unloaded, and the backend that it
// releases then says so on standard output. Statics are destroyed in the reverse
// order of their making: one made before the engine (restore) gives the streams
// back after it, one made after the engine (quiet) quiets them before it.
class QuietUnload {
public:
    enum Role { restore, quiet };
    explicit QuietUnload(Role role);
    QuietUnload(const QuietUnload&) = delete;
    QuietUnload& operator=(const QuietUnload&) = delete;
    ~QuietUnload();

private:
    Role role_;
    std::streambuf* output_;
    std::streambuf* log_;
};

}  // namespace shadelift::frei0r
