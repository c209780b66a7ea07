#pragma once
// A stand-in for the video editor as an effect host: it loads a plug-in file,
// sends it the host's commands with the host's records, suites and callbacks,
// and keeps what the plug-in answered. One host is active in a process at a
// time. Typical use:
//
//   StandInHost host;
//   host.loadPlugIn(path);
//   host.globalSetup();
//   host.parameterSetup();
//   EffectInstance effect = host.newInstance();
//   host.render(effect, input, output);
//   host.globalSetdown();
//   host.unloadPlugIn();

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "EffectInstance.h"
#include "FrameWorld.h"
#include "HostOptions.h"
#include "HostServices.h"
#include "MessageSink.h"
#include "PlugInFile.h"
#include "platform/EffectHost.h"

namespace standin {

// The plug-in's answer to one command.
struct CommandResult {
    host::ErrorCode error;
    host::OutData out;
    std::string returnMessage() const { return out.returnMessage; }
};

struct PreRenderResult {
    CommandResult command;
    host::PreRenderOutput output;
};

class StandInHost {
public:
    explicit StandInHost(HostOptions options = {});
    ~StandInHost();

    // Throws HostFailure when the file is no plug-in that this host can load.
    void loadPlugIn(const std::string& path);
    // As the editor does, a plug-in that was set up is set down before it is
    // unloaded, unless the options say otherwise.
    void unloadPlugIn();
    const std::vector<PiplProperty>& description() const;

    // Any selector, with a fresh out-data record.
    CommandResult send(int32_t command, EffectInstance* effect = nullptr, host::ParamDef** params = nullptr,
                       host::World* output = nullptr, void* extra = nullptr);
    CommandResult about();
    CommandResult globalSetup();
    CommandResult globalSetdown();
    // Keeps the parameters the plug-in declared, for new instances.
    CommandResult parameterSetup();
    const std::vector<DeclaredParameter>& declaredParameters() const { return declared_; }
    EffectInstance newInstance() const { return EffectInstance(declared_); }

    CommandResult render(EffectInstance& effect, FrameWorld& input, FrameWorld& output);
    // The output record starts as `initial`, as the host prepared it.
    PreRenderResult smartPreRender(EffectInstance& effect, FrameWorld& input, const host::Rect& requested,
                                   const host::PreRenderOutput& initial);
    CommandResult smartRender(EffectInstance& effect, FrameWorld& input, FrameWorld& output);
    CommandResult event(EffectInstance& effect, host::EventExtra& event);

    HostServices& services() { return services_; }
    // Commands sent to the plug-in's entry point so far, those still inside it included.
    int commandsSent() const { return commandsSent_.load(); }
    std::vector<SinkMessage> takeMessages() { return takeSinkMessages(); }

private:
    host::InData inDataFor(EffectInstance* effect) const;
    host::EntryPointFunction entryPoint() const;

    HostServices services_;
    std::unique_ptr<PlugInFile> plugIn_;
    std::vector<DeclaredParameter> declared_;
    std::atomic<int> commandsSent_{0};
    std::atomic<bool> setUpSinceSetdown_{false};
};

}  // namespace standin
