// Many images through one plug-in session, each into the output folder under
// its own name. A file that fails is told by name and the others go on.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <system_error>

#include "CommandFailure.h"
#include "FrameBudget.h"
#include "ImageFile.h"
#include "InputFile.h"
#include "Interruption.h"
#include "Jobs.h"
#include "OutputFile.h"
#include "PlugInSession.h"
#include "Progress.h"

namespace shadelift::cli {

namespace fs = std::filesystem;

namespace {

// The files given, a folder standing for its images: the files in it, not
// hidden, of a kind that OpenImageIO writes, in the order of their names.
std::vector<std::string> imagesOf(const std::vector<std::string>& inputs) {
    std::vector<std::string> images;
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!fs::is_directory(input, error)) {
            images.push_back(input);
            continue;
        }
        std::vector<std::string> inFolder;
        for (const fs::directory_entry& entry : fs::directory_iterator(input, error)) {
            const std::string name = entry.path().filename().string();
            if (name[0] != '.' && entry.is_regular_file(error) && imageWritable(name))
                inFolder.push_back(entry.path().string());
        }
        if (error) throw fileFailure(input, "cannot be read: " + error.message());
        std::sort(inFolder.begin(), inFolder.end());
        images.insert(images.end(), inFolder.begin(), inFolder.end());
    }
    return images;
}

void makeFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) throw fileFailure(folder, "cannot be made a folder: " + error.message());
}

// An image and its output: the output is claimed before the image is read.
struct ImageTask {
    ImageTask(const std::string& input, const std::string& target, bool overwrite)
        : output(target, input, overwrite), image(readImage(input)) {}
    OutputFile output;
    Image image;
};

// One input on its way through the job. A failure ends its way; it is told when
// the input leaves the job, so that the lines come in the order of the inputs.
struct ImageWork {
    ImageWork(std::string input, std::string target) : input(std::move(input)), target(std::move(target)) {}
    std::string input;
    std::string target;
    std::unique_ptr<ImageTask> task;
    std::optional<Frame> result;
    std::exception_ptr failure;
    bool written = false;  // its output whole under its own name
};

// Runs `stage` on `work` unless it failed before, keeping what it throws.
template <typename Stage>
void attempt(ImageWork& work, Stage stage) {
    if (work.failure) return;
    try {
        stage();
    } catch (...) {
        work.failure = std::current_exception();
    }
}

void prepare(ImageWork& work, const Options& options) {
    attempt(work, [&] {
        const InputFile file = identifyInput(work.input, false);
        if (file.kind == InputFile::Kind::video)
            throw fileFailure(work.input, "is a video; videos are retouched one at a time: shadelift INPUT OUTPUT");
        checkFrameFits(work.input, file.width, file.height, options.maxMegapixels);
        checkImageWritable(work.target);
        work.task = std::make_unique<ImageTask>(work.input, work.target, options.overwrite);
    });
}

void write(ImageWork& work, const Options& options) {
    attempt(work, [&] {
        ImageTask& task = *work.task;
        writeImage(task.image, *work.result, imageWriting(options), task.output.temporary(), work.target);
        stopIfInterrupted();
        task.output.commit();
        work.written = true;
    });
    work.task.reset();
}

// `stage` on a thread of its own while the caller renders; nothing when there is no work.
template <typename Stage>
std::future<void> beside(std::optional<ImageWork>& work, Stage stage) {
    if (!work) return {};
    return std::async(std::launch::async, [&work, stage] { stage(*work); });
}

}  // namespace

void retouchImages(const Options& options, PendingPlugInSession& plugIn) {
    const std::string& folder = *options.outputFolder;
    const std::vector<std::string> inputs = imagesOf(options.inputs);
    if (inputs.empty()) throw CommandFailure("no images to retouch in " + options.inputs.front());
    makeFolder(folder);

    std::unique_ptr<PlugInSession> session;
    std::set<std::string> targets;
    int failed = 0, written = 0;
    Progress progress(static_cast<int>(inputs.size()), options.quiet, Progress::Unit::files);
    // A failure told by name; the progress counts every file.
    const auto tell = [&](const ImageWork& work) {
        if (work.failure) {
            ++failed;
            try {
                std::rethrow_exception(work.failure);
            } catch (const CommandFailure& error) {
                progress.tell("shadelift: " + std::string(error.what()));
            } catch (const std::exception& error) {
                progress.tell("shadelift: " + work.input + ": " + error.what());
            }
        }
        progress.frameDone();
    };

    // Three images at a time: the next one is read and the previous one written
    // while this one renders, so that the render, which fills the cores, seldom waits.
    std::optional<ImageWork> reading, rendering, writing;
    size_t next = 0;
    while (next < inputs.size() || reading || rendering) {
        writing = std::move(rendering);
        rendering = std::move(reading);
        reading.reset();
        if (next < inputs.size()) {
            const std::string& input = inputs[next++];
            reading.emplace(input, (fs::path(folder) / fs::path(input).filename()).string());
            if (!targets.insert(reading->target).second)
                reading->failure = std::make_exception_ptr(fileFailure(
                    input, "has the name of an earlier input, whose output is " + reading->target));
        }
        {
            // Joined before the step ends, however it ends.
            const std::future<void> read = beside(reading, [&](ImageWork& work) { prepare(work, options); });
            const std::future<void> written = beside(writing, [&](ImageWork& work) { write(work, options); });
            if (rendering && !rendering->failure) {
                // A plug-in that does not set up ends the job: no image would be retouched.
                if (!session) session = plugIn.get();
                attempt(*rendering, [&] {
                    rendering->result = session->render(rendering->task->image.frame, options.controls);
                });
            }
        }
        if (writing && writing->written) ++written;
        // The user's interrupt ends the job, not one image; those written are whole.
        stopIfInterrupted(written ? std::to_string(written) + " of " + std::to_string(inputs.size()) +
                                        " images are complete in " + folder
                                  : nothingWritten);
        if (writing) tell(*writing);
    }
    if (failed)
        throw CommandFailure(std::to_string(failed) + " of " + std::to_string(inputs.size()) + " images failed" +
                             (failed < static_cast<int>(inputs.size()) ? "; the others are in " + folder : ""));
}

}  // namespace shadelift::cli
