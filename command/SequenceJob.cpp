// An image sequence into another: each frame retouched as an image, in its own
// format and bit depth, under its own number. The output is whole or nothing:
// the frames stay in their temporary files until the last is written.

#include <memory>
#include <vector>

#include "CommandFailure.h"
#include "ImagePipeline.h"
#include "ImageSequence.h"
#include "Interruption.h"
#include "Jobs.h"
#include "Progress.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

void retouchSequence(const Options& options, const SequencePattern& input, const SequencePattern& output,
                     PendingPlugInSession& plugIn) {
    const std::vector<int> numbers = sequenceFrames(input, options.startNumber, options.frames);
    if (options.verbose)
        platform::writeToUser("shadelift: " + input.text() + ": an image sequence, frames " +
                              input.file(numbers.front()) + " to " + input.file(numbers.back()) + " (" +
                              std::to_string(numbers.size()) + ")\n");
    std::vector<ImageWork> works;
    for (const int number : numbers) works.emplace_back(input.file(number), output.file(number));

    Progress progress(static_cast<int>(numbers.size()), options.quiet);
    std::vector<std::unique_ptr<OutputFile>> written;
    int left = 0;
    ImageRun run;
    run.commitEach = false;
    // The first failure ends the job.
    run.finished = [&](ImageWork& work) {
        if (work.failure) {
            try {
                std::rethrow_exception(work.failure);
            } catch (const CommandFailure&) {
                throw;
            } catch (const std::exception& error) {
                throw fileFailure(work.input, error.what());
            }
        }
        if (work.written) written.push_back(std::move(work.task->output));
        left += work.left;
        progress.frameDone();
    };
    run.completed = [](int) { return std::string(nothingWritten); };
    retouchInTurn(std::move(works), options, plugIn, run);
    stopIfInterrupted();
    for (const std::unique_ptr<OutputFile>& frame : written) frame->commit();
    progress.finish("wrote " + output.file(numbers.front()) + " to " + output.file(numbers.back()) + ": " +
                    std::to_string(written.size()) + " frames" +
                    (left ? "; " + std::to_string(left) + " left as they were (--skip-existing)" : std::string()));
}

}  // namespace shadelift::cli
