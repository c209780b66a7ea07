// Renders from several host threads: one engine, one frame at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostedPlugIn.h"

namespace hosttest {
namespace {

TEST(Concurrency, TwoInstancesRenderingAtOnceEachGetTheirOwnControls) {
    HostedPlugIn plugIn;
    EffectInstance masked = plugIn.host.newInstance();
    EffectInstance plain = plugIn.host.newInstance();
    Controls mask;
    mask.showMask = 1;
    mask.applyTo(masked);
    passThrough.applyTo(plain);
    FrameWorld input = patternedWorld(64, 48, host::pixelFormatArgb8, 21);

    // Each instance alone first, for the expected frames.
    FrameWorld maskedAlone(64, 48, host::pixelFormatArgb8);
    ASSERT_EQ(plugIn.host.render(masked, input, maskedAlone).error, host::noError);
    ASSERT_FALSE(maskedAlone.samePixels(input));

    for (int round = 0; round < 3; ++round) {
        FrameWorld maskedOutput(64, 48, host::pixelFormatArgb8), plainOutput(64, 48, host::pixelFormatArgb8);
        host::ErrorCode maskedError = -1, plainError = -1;
        std::thread first([&] { maskedError = plugIn.host.render(masked, input, maskedOutput).error; });
        std::thread second([&] { plainError = plugIn.host.render(plain, input, plainOutput).error; });
        first.join();
        second.join();
        EXPECT_EQ(maskedError, host::noError);
        EXPECT_EQ(plainError, host::noError);
        EXPECT_TRUE(maskedOutput.samePixels(maskedAlone)) << round;
        EXPECT_TRUE(plainOutput.samePixels(input)) << round;
    }
}

// Set-down during a render would free the images the render works on; it
// waits for the render instead, which comes out whole.
TEST(Concurrency, GlobalSetdownWaitsForARunningRender) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    passThrough.applyTo(effect);
    FrameWorld input = patternedWorld(256, 192, host::pixelFormatArgb16, 22);
    FrameWorld output(256, 192, host::pixelFormatArgb16);

    IterateGate& gate = plugIn.host.services().iterateGate();
    gate.hold();
    host::ErrorCode renderError = -1, setdownError = -1;
    std::thread render([&] { renderError = plugIn.host.render(effect, input, output).error; });
    gate.waitUntilHeld();
    const int sent = plugIn.host.commandsSent();
    // What happened, in order: a set-down that does not wait returns while the render is held.
    std::mutex eventsLock;
    std::condition_variable setdownReturned;
    std::vector<std::string> events;
    const auto note = [&](const char* event) {
        std::lock_guard lock(eventsLock);
        events.push_back(event);
        setdownReturned.notify_all();
    };
    std::thread setdown([&] {
        setdownError = plugIn.host.globalSetdown().error;
        note("set-down returned");
    });
    while (plugIn.host.commandsSent() == sent) std::this_thread::yield();
    {
        // Long enough for a set-down that does not wait to return; one that waits never does.
        std::unique_lock lock(eventsLock);
        setdownReturned.wait_for(lock, std::chrono::milliseconds(300), [&] { return !events.empty(); });
        events.push_back("render released");
    }
    gate.release();
    render.join();
    setdown.join();
    EXPECT_EQ(events, (std::vector<std::string>{"render released", "set-down returned"}));
    EXPECT_EQ(renderError, host::noError);
    EXPECT_EQ(setdownError, host::noError);
    EXPECT_TRUE(output.samePixels(input));

    // The engine prepares its images again for the next frame.
    FrameWorld again(256, 192, host::pixelFormatArgb16);
    EXPECT_EQ(plugIn.host.render(effect, input, again).error, host::noError);
    EXPECT_TRUE(again.samePixels(input));
}

// Global set-up on one host thread while another renders after a set-down:
// each frame finds the backend either released (the frame passes through) or
// loaded again (the frame is retouched), never half made.
TEST(Concurrency, GlobalSetupBesideRendersAfterASetdown) {
    HostedPlugIn plugIn;
    EffectInstance effect = plugIn.host.newInstance();
    Controls{}.applyTo(effect);
    FrameWorld input = skinWithDarkerPatch();
    FrameWorld retouched(input.width(), input.height(), input.format());
    ASSERT_EQ(plugIn.host.render(effect, input, retouched).error, host::noError);
    ASSERT_FALSE(retouched.samePixels(input));
    ASSERT_EQ(plugIn.host.globalSetdown().error, host::noError);

    std::atomic<bool> setUp{false};
    std::thread setup([&] {
        EXPECT_EQ(plugIn.host.globalSetup().error, host::noError);
        setUp = true;
    });
    bool afterSetup = false;
    int frames = 0;
    do {
        afterSetup = setUp;
        FrameWorld output(input.width(), input.height(), input.format());
        EXPECT_EQ(plugIn.host.render(effect, input, output).error, host::noError);
        EXPECT_TRUE(output.samePixels(input) || output.samePixels(retouched)) << "frame " << frames;
        if (afterSetup) {
            EXPECT_TRUE(output.samePixels(retouched)) << "the frame after set-up";
        }
        ++frames;
    } while (!afterSetup);
    setup.join();
}

}  // namespace
}  // namespace hosttest
