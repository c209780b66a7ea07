/*
 * Renders a frame on a worker thread under the render lock. It finds the output's pixel format,
 * reads the input world into the engine's input image with one iterate pass, lets the engine
 * process it, and writes the result back with a second pass. Formats without passes, and frames
 * the engine cannot prepare, are copied through unchanged. The calling thread waits for the task
 * and maps its exceptions to host errors.
 */
#include "RenderPath.h"

#include <future>
#include <mutex>
#include <new>
#include <stdexcept>

#include "HostError.h"
#include "PixelPasses.h"
#include "PluginState.h"
#include "ShadeliftPremiere.h"
#include "SuiteAccess.h"
#include "platform/RenderWorker.h"

namespace shadelift {

namespace {

// The engine promises images of the output's size once prepareFrame succeeded.
float* samplesFor(const ImageRecord& image, const host::World& output) {
    // Checked after each engine call because both passes index the buffer by the output's width
    // and height.
    if (!image.data || image.width != output.width || image.height != output.height || image.numChannels != 3)
        throw std::logic_error("the engine's image does not match the output world");
    return image.data;
}

void runPass(SuiteAccess& suites, const host::InData& inData, int32_t progressTotal, host::World& input,
             PixelPassContext& context, host::IteratePixelFunction function, host::World& output) {
    // Its result is not examined: a failed pass leaves what the pixels received.
    suites.get<host::Iterate8Suite2>().iterate(&inData, 0, progressTotal, &input,
                                               nullptr, &context, function, &output);
}

host::ErrorCode copyInputToOutput(const host::InData& inData, host::World& input, host::World& output) {
    return required(inData.utils, "utility callbacks").copyWorld(inData.effectRef, &input, &output, nullptr, nullptr);
}

void renderTask(const host::InData& inData, host::World& input, host::ParamList params, host::World& output,
                host::ErrorCode& error) {
    std::lock_guard lock(renderLock());
    SuiteAccess suites(inData);
    ShadeliftVideo& engine = engineInstance();

    host::PixelFormat format = host::pixelFormatBad;
    const host::WorldSuite2* worldSuite = nullptr;
    error = suites.tryGet(worldSuite);
    if (error == host::noError) error = worldSuite->getPixelFormat(&output, &format);
    // The extent hint's row count is the iterate's progress total; a hint from top 0 to bottom
    // 1080 gives 1080.
    const int32_t progressTotal = output.extentHint.bottom - output.extentHint.top;

    const auto passes = pixelPassesFor(format);
    if (!passes) {
        // A format the engine cannot read passes through; after a failed
        // world suite the render returns the suite's error instead.
        if (error == host::noError) error = copyInputToOutput(inData, input, output);
        return;
    }
    if (!engine.prepareFrame(output.width, output.height)) {
        // The engine has told the user; the frame passes through.
        error = copyInputToOutput(inData, input, output);
        return;
    }
    engine.setParameters(params);
    // changed starts false so that only the input pass can set it; process thus learns whether any
    // sample differs from what the input image held before.
    PixelPassContext context{samplesFor(engine.inputImage(), output), output.width, output.height, false};
    runPass(suites, inData, progressTotal, input, context, passes->input, output);
    // The output pass reads from the image that process returns, not necessarily the input image.
    context.samples = samplesFor(engine.process(inData.currentTime, context.changed.load()), output);
    runPass(suites, inData, progressTotal, input, context, passes->output, output);
}

}  // namespace

host::ErrorCode render(const host::InData& inData, host::World& input, host::ParamDef* params[],
                       host::World& output) {
    required(params, "parameter array");
    host::ErrorCode error = host::noError;
    // The lambda holds references to the arguments and to error; task.get waits for the task, so
    // they outlive it.
    std::future<void> task =
        platform::startRenderTask([&] { renderTask(inData, input, params, output, error); });
    try {
        task.get();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& failure) {
        throw HostError(host::internalStructureDamaged, failure.what());
    } catch (...) {
        throw HostError(host::internalStructureDamaged, "the render task failed");
    }
    return error;
}

}  // namespace shadelift
