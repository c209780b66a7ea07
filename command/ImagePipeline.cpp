/*
 * Moves works through three slots. At each step writing takes rendering's work and rendering takes
 * reading's, and the next input enters reading. The new reading is then prepared and the old
 * writing written on threads of their own while the caller renders. A work's failure is kept in
 * the work, and run.finished reports each work in input order. With works A, B and C the loop
 * takes five steps: A is read in step 1, rendered in step 2 and written in step 3, and C is
 * written in step 5.
 */
#include "ImagePipeline.h"

#include <filesystem>
#include <future>
#include <system_error>

#include "CommandFailure.h"
#include "FrameBudget.h"
#include "InputFile.h"
#include "Interruption.h"

namespace shadelift::cli {

namespace fs = std::filesystem;

// The output is declared before the image in ImageTask, so it is claimed before readImage runs.
ImageTask::ImageTask(const std::string& input, const std::string& target, bool overwrite)
    : output(std::make_unique<OutputFile>(target, input, overwrite)), image(readImage(input)) {}

namespace {

// Runs `stage` on `work` unless it failed before, keeping what it throws.
template <typename Stage>
void attempt(ImageWork& work, Stage stage) {
    // Once a work has failed, each later stage skips it.
    if (work.failure) return;
    try {
        stage();
    } catch (...) {
        // The failure is stored rather than thrown, so one image's failure leaves the other works
        // going.
        work.failure = std::current_exception();
    }
}

void prepare(ImageWork& work, const Options& options, const ImageRun& run) {
    std::error_code error;
    // When the check itself fails, exists returns false and the work goes ahead.
    if (options.skipExisting && fs::exists(work.target, error)) {
        work.left = true;
        return;
    }
    attempt(work, [&] {
        const InputFile file = identifyInput(work.input, false);
        if (file.kind == InputFile::Kind::video)
            throw fileFailure(work.input, "is a video; videos are retouched one at a time: shadelift INPUT OUTPUT");
        // This uses the header's size, before ImageTask reads a single pixel.
        checkFrameFits(work.input, file.width, file.height, options.maxMegapixels);
        checkImageWritable(work.target);
        if (run.makeFolders) makeFolder(fs::path(work.target).parent_path().string());
        work.task = std::make_unique<ImageTask>(work.input, work.target, options.overwrite);
    });
}

void write(ImageWork& work, const Options& options, const ImageRun& run) {
    if (work.left) return;
    attempt(work, [&] {
        ImageTask& task = *work.task;
        writeImage(task.image, *work.result, imageWriting(options), task.output->temporary(), work.target);
        stopIfInterrupted();
        if (run.commitEach) task.output->commit();
        work.written = true;
    });
    // Freeing the frame here holds memory to the works in the three slots.
    work.result.reset();
    // Without commitEach, a written task keeps its temporary file for run.finished; a failed one
    // is dropped.
    if (run.commitEach || work.failure) work.task.reset();
}

// `stage` on a thread of its own while the caller renders; nothing when there is no work.
template <typename Stage>
std::future<void> beside(std::optional<ImageWork>& work, Stage stage) {
    if (!work) return {};
    // A std::async future blocks in its destructor until the stage is done, so the block's end
    // joins both threads; the captured reference stays valid until then.
    return std::async(std::launch::async, [&work, stage] { stage(*work); });
}

}  // namespace

void retouchInTurn(std::vector<ImageWork> works, const Options& options, PendingPlugInSession& plugIn,
                   const ImageRun& run) {
    std::unique_ptr<PlugInSession> session;
    int written = 0;
    std::optional<ImageWork> reading, rendering, writing;
    size_t next = 0;
    // The loop runs until the last work has passed through writing, which takes n + 2 steps for n
    // works.
    while (next < works.size() || reading || rendering) {
        // Writing takes the rendered work first, so that no work is overwritten as the slots
        // shift.
        writing = std::move(rendering);
        rendering = std::move(reading);
        reading.reset();
        if (next < works.size()) reading.emplace(std::move(works[next++]));
        {
            // Joined before the step ends, however it ends.
            const std::future<void> read = beside(reading, [&](ImageWork& work) { prepare(work, options, run); });
            const std::future<void> wrote = beside(writing, [&](ImageWork& work) { write(work, options, run); });
            if (rendering && !rendering->failure && !rendering->left) {
                // A plug-in that does not set up ends the run: no image would be retouched.
                if (!session) session = plugIn.get();
                attempt(*rendering, [&] {
                    rendering->result = session->render(rendering->task->image.frame, options.controls);
                });
            }
        }
        // Counted only after the writer thread has been joined, so the count reads a finished
        // result.
        if (writing && writing->written) ++written;
        // The user's interrupt ends the run, not one image.
        stopIfInterrupted(run.completed(written));
        if (writing) run.finished(*writing);
    }
}

}  // namespace shadelift::cli
