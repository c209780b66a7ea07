#pragma once
// Preconditions of image and blend operations. They stay on in release
// builds (NDEBUG does not remove them): a violated one names its condition and
// source position on stderr and stops the process.

#include <cstdio>
#include <cstdlib>

namespace shadelift::detail {

[[noreturn]] inline void assertionFailed(const char* text, const char* file, int line) noexcept {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", text, file, line);
    std::abort();
}

}  // namespace shadelift::detail

// Checks `condition` and reports it with the given text, for conditions whose
// reported spelling must not depend on how the code is formatted.
#define SHADELIFT_ASSERT_TEXT(condition, text) \
    ((condition) ? static_cast<void>(0) : ::shadelift::detail::assertionFailed(text, __FILE__, __LINE__))

// Checks `condition` and reports it as written.
#define SHADELIFT_ASSERT(condition) SHADELIFT_ASSERT_TEXT(condition, #condition)
