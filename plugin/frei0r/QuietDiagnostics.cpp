#include "QuietDiagnostics.h"

#include <iostream>

namespace shadelift::frei0r {

// A stream without a buffer writes nothing; giving the buffer back clears its state.
QuietDiagnostics::QuietDiagnostics() : output_(std::cout.rdbuf(nullptr)), log_(std::clog.rdbuf(nullptr)) {}

QuietDiagnostics::~QuietDiagnostics() {
    std::cout.rdbuf(output_);
    std::clog.rdbuf(log_);
}

QuietUnload::QuietUnload(Role role) : role_(role), output_(std::cout.rdbuf()), log_(std::clog.rdbuf()) {}

QuietUnload::~QuietUnload() {
    std::cout.rdbuf(role_ == restore ? output_ : nullptr);
    std::clog.rdbuf(role_ == restore ? log_ : nullptr);
}

}  // namespace shadelift::frei0r
