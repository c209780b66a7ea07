/*
 * Retouches one still image. The output and any comparison are claimed before the image is read,
 * and the session is awaited only after the read, so that its start-up overlaps the read. Results
 * go into temporary files, which take their names only after the last interrupt check.
 */
#include <optional>

#include "Comparison.h"
#include "ImageFile.h"
#include "Interruption.h"
#include "Jobs.h"
#include "OutputFile.h"
#include "PlugInSession.h"
#include "Progress.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace {

const char* pathName(SampleType type) {
    return type == SampleType::uint8 ? "8-bit" : type == SampleType::uint16 ? "16-bit" : "float";
}

}  // namespace

void retouchImage(const Options& options, PendingPlugInSession& plugIn) {
    // Constructed before readImage, so that a bad output fails before the read is paid for.
    OutputFile output(options.output, options.input, options.overwrite);
    std::optional<OutputFile> comparison;
    if (options.compare) comparison.emplace(*options.compare, options.input, options.overwrite);
    const Image image = readImage(options.input);
    if (options.verbose)
        platform::writeToUser("shadelift: " + options.input + ": " + (image.grey ? "grey" : "colour") +
                              ", through the plug-in's " + pathName(image.frame.type) + " path\n");

    // Blocks until the session that began earlier has set up; its failure ends the job here.
    const std::unique_ptr<PlugInSession> started = plugIn.get();
    PlugInSession& session = *started;
    Progress progress(1, options.quiet);
    const Frame result = session.render(image.frame, options.controls);
    progress.frameDone();
    // Checked before anything is written, so that an interrupt during the render leaves no file
    // behind.
    stopIfInterrupted();
    if (comparison) writeComparison(session, image.frame, result, options.controls, *comparison);
    writeImage(image, result, imageWriting(options), output.temporary(), output.target());
    stopIfInterrupted();
    // The main output takes its name before the comparison does.
    output.commit();
    if (comparison) comparison->commit();
    progress.finish("wrote " + output.target());
}

}  // namespace shadelift::cli
