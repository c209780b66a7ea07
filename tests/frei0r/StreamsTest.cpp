// The frei0r effect, loaded from its file as a host loads it, keeps the
// backend's and ONNX Runtime's lines off the standard output while the host's
// other threads keep writing there.

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Frei0rApi.h"
#include "platform/Library.h"

namespace {

template <typename Function>
Function exported(platform::LibraryHandle library, const char* name) {
    auto* function = reinterpret_cast<Function>(platform::findSymbol(library, name));
    if (!function) throw std::runtime_error(std::string("the effect does not export ") + name);
    return function;
}

// Redirects std::cout into a string for one scope.
class CapturedOutput {
public:
    CapturedOutput() : saved_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(saved_); }
    std::string text() const { return captured_.str(); }
    std::streambuf* buffer() { return captured_.rdbuf(); }

private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

TEST(Frei0rStreams, TheHostsOwnLinesAllArriveWhileFramesRenderAndNoneOfTheEngines) {
    CapturedOutput output;
    platform::LibraryHandle effect = platform::loadLibrary(SHADELIFT_FREI0R_DIR "/shadelift.so");
    ASSERT_TRUE(effect) << platform::lastSystemErrorText();
    const auto init = exported<decltype(&f0r_init)>(effect, "f0r_init");
    const auto deinit = exported<decltype(&f0r_deinit)>(effect, "f0r_deinit");
    const auto construct = exported<decltype(&f0r_construct)>(effect, "f0r_construct");
    const auto destruct = exported<decltype(&f0r_destruct)>(effect, "f0r_destruct");
    const auto update = exported<decltype(&f0r_update)>(effect, "f0r_update");
    ASSERT_EQ(init(), 1);

    constexpr unsigned width = 64, height = 48;
    f0r_instance_t instance = construct(width, height);
    ASSERT_TRUE(instance);
    std::vector<uint32_t> in(width * height, 0xff4f6e9eu), out(width * height);

    std::atomic<bool> rendering{true};
    int written = 0;
    std::thread host([&] {
        while (rendering) std::cout << "host line " << written++ << '\n';
    });
    for (int frame = 0; frame < 3; ++frame) {
        in[frame] ^= 0x00101010u;  // a changed frame runs the network
        update(instance, frame, in.data(), out.data());
    }
    rendering = false;
    host.join();
    destruct(instance);
    deinit();
    platform::unloadLibrary(effect);

    EXPECT_TRUE(std::cout.good());
#ifndef SHADELIFT_SANITIZED  // sanitizer builds keep unloaded libraries mapped, so the effect is never gone
    // The host's stream is its own again once the effect is gone.
    EXPECT_EQ(std::cout.rdbuf(), output.buffer());
#endif
    std::string expected;
    for (int i = 0; i < written; ++i) expected += "host line " + std::to_string(i) + "\n";
    EXPECT_EQ(output.text(), expected);
}

}  // namespace
