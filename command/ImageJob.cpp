#include <optional>

#include "Comparison.h"
#include "ImageFile.h"
#include "Interruption.h"
#include "Jobs.h"
#include "OutputFile.h"
#include "PlugInSession.h"
#include "Progress.h"

namespace shadelift::cli {

void retouchImage(const Options& options, PendingPlugInSession& plugIn) {
    OutputFile output(options.output, options.input, options.overwrite);
    std::optional<OutputFile> comparison;
    if (options.compare) comparison.emplace(*options.compare, options.input, options.overwrite);
    const Image image = readImage(options.input);

    const std::unique_ptr<PlugInSession> started = plugIn.get();
    PlugInSession& session = *started;
    const Frame result = [&] {
        Progress progress(1, options.quiet);
        const Frame rendered = session.render(image.frame, options.controls);
        progress.frameDone();
        return rendered;
    }();
    stopIfInterrupted();
    if (comparison) writeComparison(session, image.frame, result, options.controls, *comparison);
    writeImage(image, result, imageWriting(options), output.temporary(), output.target());
    stopIfInterrupted();
    output.commit();
    if (comparison) comparison->commit();
}

}  // namespace shadelift::cli
