/*
 * Drives the loaded plug-in through send, which builds a fresh in-data record from the options and
 * services, counts the command, tracks whether global setup has run since the last setdown, and
 * calls the entry point. The smart-render commands hand the frames over through the instance's
 * input and output pointers only for the length of the call.
 */
#include "StandInHost.h"

#include "HostFailure.h"

namespace standin {

StandInHost::StandInHost(HostOptions options) : services_(std::move(options)) {}

StandInHost::~StandInHost() { unloadPlugIn(); }

void StandInHost::loadPlugIn(const std::string& path) {
    if (plugIn_) throw HostFailure("a plug-in is loaded already");
    plugIn_ = std::make_unique<PlugInFile>(path);
}

void StandInHost::unloadPlugIn() {
    // Setdown is sent only while a plug-in is loaded, its setup has not been undone and the
    // options ask for it; the reset then unloads the library.
    if (plugIn_ && setUpSinceSetdown_ && services_.options().setdownBeforeUnload) globalSetdown();
    plugIn_.reset();
}

const std::vector<PiplProperty>& StandInHost::description() const {
    if (!plugIn_) throw HostFailure("no plug-in is loaded");
    return plugIn_->description();
}

host::EntryPointFunction StandInHost::entryPoint() const {
    if (!plugIn_) throw HostFailure("no plug-in is loaded");
    return plugIn_->entryPoint();
}

host::InData StandInHost::inDataFor(EffectInstance* effect) const {
    const HostOptions& options = services_.options();
    return {services_.interactCallbacks(),
            services_.utilityCallbacks(),
            effect ? effect->reference() : nullptr,
            options.appId,
            options.currentTime,
            options.timeStep,
            options.timeScale,
            services_.basicSuite()};
}

CommandResult StandInHost::send(int32_t command, EffectInstance* effect, host::ParamDef** params,
                                host::World* output, void* extra) {
    const host::EntryPointFunction function = entryPoint();
    host::InData inData = inDataFor(effect);
    // The out-data record starts value-initialised for each command, so nothing from an earlier
    // answer carries over.
    CommandResult result{host::noError, {}};
    // Counted before the call, so a command still running inside the plug-in is already included.
    ++commandsSent_;
    // The flag is set before the call, so a setup that returns an error still leads to a setdown
    // on unload.
    if (command == static_cast<int32_t>(host::Command::globalSetup)) setUpSinceSetdown_ = true;
    if (command == static_cast<int32_t>(host::Command::globalSetdown)) setUpSinceSetdown_ = false;
    result.error = function(command, &inData, &result.out, params, output, extra);
    return result;
}

CommandResult StandInHost::about() { return send(static_cast<int32_t>(host::Command::about)); }

CommandResult StandInHost::globalSetup() { return send(static_cast<int32_t>(host::Command::globalSetup)); }

CommandResult StandInHost::globalSetdown() { return send(static_cast<int32_t>(host::Command::globalSetdown)); }

CommandResult StandInHost::parameterSetup() {
    // Discards declarations recorded before this command, so only this command's ones are kept.
    services_.takeDeclaredParameters();
    const CommandResult result = send(static_cast<int32_t>(host::Command::paramsSetup));
    declared_ = services_.takeDeclaredParameters();
    return result;
}

CommandResult StandInHost::render(EffectInstance& effect, FrameWorld& input, FrameWorld& output) {
    // Parameter 0 carries the input frame's world.
    effect.parameter(0).u.layer.world = input.world();
    return send(static_cast<int32_t>(host::Command::render), &effect, effect.parameters(), &output.world());
}

PreRenderResult StandInHost::smartPreRender(EffectInstance& effect, FrameWorld& input, const host::Rect& requested,
                                            const host::PreRenderOutput& initial) {
    effect.input = &input.world();
    host::PreRenderInput request{{requested, 0, 0xF, true}, 8};
    PreRenderResult result{{}, initial};
    host::PreRenderExtra extra{&request, &result.output, services_.preRenderCallbacks()};
    result.command = send(static_cast<int32_t>(host::Command::smartPreRender), &effect, nullptr, nullptr, &extra);
    // Cleared after the call so the instance keeps no pointer to a frame the caller may free.
    effect.input = nullptr;
    return result;
}

CommandResult StandInHost::smartRender(EffectInstance& effect, FrameWorld& input, FrameWorld& output) {
    effect.input = &input.world();
    effect.output = &output.world();
    host::SmartRenderExtra extra{8, services_.smartRenderCallbacks()};
    const CommandResult result =
        send(static_cast<int32_t>(host::Command::smartRender), &effect, effect.parameters(), nullptr, &extra);
    // Both pointers are cleared for the same reason as after pre-render.
    effect.input = effect.output = nullptr;
    return result;
}

CommandResult StandInHost::event(EffectInstance& effect, host::EventExtra& event) {
    return send(static_cast<int32_t>(host::Command::event), &effect, effect.parameters(), nullptr, &event);
}

}  // namespace standin
