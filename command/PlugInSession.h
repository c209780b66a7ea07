#pragma once
// The plug-in file in a stand-in host, set up as the video editor sets it up,
// rendering frames through its entry point with the effect's controls. Every
// message it shows the user ends the command.

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "EffectControls.h"
#include "Frame.h"
#include "StandInHost.h"

namespace shadelift::cli {

class PlugInSession {
public:
    // Throws CommandFailure when the plug-in cannot be loaded or set up, or reports a problem.
    explicit PlugInSession(const std::string& file);
    PlugInSession(const PlugInSession&) = delete;
    PlugInSession& operator=(const PlugInSession&) = delete;
    ~PlugInSession();

    // Into `result`, a frame of the same size and type as `frame` (it may be `frame` itself).
    void render(const Frame& frame, const EffectControls& controls, Frame& result);
    Frame render(const Frame& frame, const EffectControls& controls);

private:
    void check(const standin::CommandResult& result, const std::string& command);
    int parameterIndex(const std::string& name) const;
    void apply(const EffectControls& controls);
    // A world for frames like `frame`: `kept`, made anew only when the size or depth changes.
    standin::FrameWorld& worldFor(std::optional<standin::FrameWorld>& kept, const Frame& frame);

    std::string file_;
    standin::StandInHost host_;
    std::optional<standin::EffectInstance> effect_;
    // The host's worlds, kept from frame to frame as a video editor keeps them.
    std::optional<standin::FrameWorld> input_;
    std::optional<standin::FrameWorld> output_;
    // The controls with which the output world was rendered from the input world as it is; none
    // when the worlds hold no such pair.
    std::optional<EffectControls> rendered_;
};

// A session that sets itself up on a thread of its own while the command reads
// its input and starts ffmpeg: get() waits for it and throws what the set-up threw.
using PendingPlugInSession = std::future<std::unique_ptr<PlugInSession>>;
PendingPlugInSession startPlugInSession(const std::string& file);

}  // namespace shadelift::cli
