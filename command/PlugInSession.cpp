#include "PlugInSession.h"

#include <algorithm>
#include <filesystem>

#include "AllSkin.h"
#include "CommandFailure.h"
#include "HostFailure.h"
#include "WorldConversion.h"
#include "platform/Environment.h"
#include "platform/Library.h"
#include "platform/Processors.h"

namespace shadelift::cli {

namespace {

standin::HostOptions hostOptions() {
    standin::HostOptions options;
    options.iterateThreads = static_cast<int>(platform::usableProcessorCount());
    return options;
}

// The plug-in loads its backend from the folder "synaplex" beside it, or failing
// that folder, from its own; where it is missing, the plug-in would tell it in
// several messages of its own. One line says what is missing and where.
void checkBackendPresent(const std::string& file) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::absolute(file).parent_path(), subfolder = folder / "synaplex";
    const std::string backend = platform::libraryFileName("SynaplexONNXDemo");
    std::error_code error;
    const fs::file_type inSubfolder = fs::status(subfolder, error).type();
    // A folder that cannot be looked into: the plug-in says why.
    if (inSubfolder == fs::file_type::none) return;
    const fs::path place = inSubfolder == fs::file_type::not_found ? folder : subfolder;
    if (fs::symlink_status(place / backend, error).type() != fs::file_type::not_found) return;
    throw fileFailure(file, "the plug-in's backend " + backend + " is missing: looked for it in " +
                                (inSubfolder == fs::file_type::not_found ? subfolder.string() + " and " : "") +
                                place.string() + "; nothing was written");
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

PlugInSession::PlugInSession(const std::string& file) : file_(file), host_(hostOptions()) {
    if (!std::filesystem::is_regular_file(file)) throw fileFailure(file, "no such plug-in file; give one with --plugin");
    checkBackendPresent(file);
    try {
        // A bare file name would be looked up on the library path.
        host_.loadPlugIn(std::filesystem::absolute(file).string());
    } catch (const std::exception& error) {
        throw CommandFailure(error.what());
    }
    check(host_.globalSetup(), "set-up");
    check(host_.parameterSetup(), "parameter set-up");
    effect_.emplace(host_.newInstance());
}

PlugInSession::~PlugInSession() {
    if (effect_) host_.globalSetdown();
    host_.unloadPlugIn();
}

void PlugInSession::check(const standin::CommandResult& result, const std::string& command) {
    std::string lines;
    for (const standin::SinkMessage& message : host_.takeMessages())
        lines += "plug-in message (" + message.caption + "): " + oneLine(message.text) + "\n";
    if (result.error != host::noError)
        lines += "plug-in error " + std::to_string(result.error) + " in " + command +
                 (result.returnMessage().empty() ? "" : ": " + oneLine(result.returnMessage())) + "\n";
    // An exception the plug-in caught without an error code still leaves its message.
    else if (!result.returnMessage().empty())
        lines += "plug-in message in " + command + ": " + oneLine(result.returnMessage()) + "\n";
    if (!lines.empty()) throw CommandFailure(lines + file_ + ": the plug-in reported a problem; nothing was written");
}

int PlugInSession::parameterIndex(const std::string& name) const {
    const auto& declared = host_.declaredParameters();
    const auto found = std::find_if(declared.begin(), declared.end(), [&](const standin::DeclaredParameter& p) {
        return name == p.definition.name || name == p.label;
    });
    if (found == declared.end()) throw CommandFailure(file_ + ": the plug-in has no control \"" + name + "\"");
    // Entry 0 of the parameter array is the input layer.
    return static_cast<int>(found - declared.begin()) + 1;
}

void PlugInSession::apply(const EffectControls& controls) {
    effect_->parameter(parameterIndex("Show Mask")).u.checkbox.value = controls.showMask ? 1 : 0;
    effect_->parameter(parameterIndex("Sensitivity")).u.slider.value = controls.sensitivity;
    effect_->parameter(parameterIndex("Warmth")).u.slider.value = controls.warmth;
    // Popup values count from 1.
    effect_->parameter(parameterIndex("Portrait Scale")).u.popup.value = static_cast<int>(controls.portraitScale) + 1;
    effect_->parameter(parameterIndex("Input Colorspace")).u.popup.value = static_cast<int>(controls.colorspace) + 1;
    // The plug-in runs in this process and reads it at each render.
    if (controls.allSkin && !platform::setEnvironmentVariable(allSkinVariable, "1"))
        throw CommandFailure("the plug-in cannot be asked to retouch all skin");
}

standin::FrameWorld& PlugInSession::worldFor(std::optional<standin::FrameWorld>& kept, const Frame& frame) {
    const host::PixelFormat format = worldFormat(frame.type);
    if (!kept || kept->width() != frame.width || kept->height() != frame.height || kept->format() != format) {
        rendered_.reset();
        kept.emplace(frame.width, frame.height, format);
    }
    return *kept;
}

void PlugInSession::render(const Frame& frame, const EffectControls& controls, Frame& result) {
    apply(controls);
    try {
        standin::FrameWorld& input = worldFor(input_, frame);
        standin::FrameWorld& output = worldFor(output_, frame);
        // As an editor's frame cache does, the same pixels with the same controls are not sent
        // again: the plug-in would render the same output.
        if (toWorld(frame, input) || rendered_ != controls) {
            rendered_.reset();
            check(host_.render(*effect_, input, output), "render");
            rendered_ = controls;
        }
        fromWorld(output, frame, result);
    } catch (const standin::HostFailure& error) {
        throw CommandFailure(file_ + ": " + error.what());
    }
}

Frame PlugInSession::render(const Frame& frame, const EffectControls& controls) {
    Frame result(frame.width, frame.height, frame.type);
    render(frame, controls, result);
    return result;
}

PendingPlugInSession startPlugInSession(const std::string& file) {
    return std::async(std::launch::async, [file] { return std::make_unique<PlugInSession>(file); });
}

}  // namespace shadelift::cli
