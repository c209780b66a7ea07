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
#include "VideoEncoding.h"
#include "platform/StandardStreams.h"

namespace shadelift::cli {

namespace fs = std::filesystem;

namespace {

// An image to retouch, and its output's path under the output folder.
struct BatchImage {
    std::string input;
    fs::path relative;
};

// The images of a job, and the files that it leaves out, each with why.
struct Batch {
    std::vector<BatchImage> images;
    std::vector<std::string> skipped;  // "shoot/notes.txt: skipped: ..."
};

// The files of `folder` (under `relative` in the output folder), not hidden, in
// the order of their names: images of a kind that OpenImageIO writes, by name,
// and with `recursive` those of its subfolders, which their outputs mirror.
void collect(const fs::path& folder, const fs::path& relative, bool recursive, Batch& batch) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) entries.push_back(entry);
    if (error) throw fileFailure(folder.string(), "cannot be read: " + error.message());
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string path = entry.path().string();
        if (name[0] == '.') continue;
        const auto skip = [&](const std::string& why) { batch.skipped.push_back(path + ": skipped: " + why); };
        if (entry.is_directory(error)) {
            if (!recursive)
                skip("a folder; -r goes into subfolders");
            else if (entry.is_symlink(error))
                skip("a link to a folder, which -r does not follow");
            else
                collect(entry.path(), relative / name, recursive, batch);
        } else if (!entry.is_regular_file(error)) {
            skip("not a regular file");
        } else if (imageWritable(name)) {
            batch.images.push_back({path, relative / name});
        } else if (namesVideo(name)) {
            skip("a video; videos are retouched one at a time: shadelift INPUT OUTPUT");
        } else {
            skip("not named as an image that shadelift writes");
        }
    }
}

// The files given, a folder standing for its images.
Batch imagesOf(const std::vector<std::string>& inputs, bool recursive) {
    Batch batch;
    for (const std::string& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error))
            collect(input, {}, recursive, batch);
        else
            batch.images.push_back({input, fs::path(input).filename()});
    }
    return batch;
}

// The output's name by the pattern: {name} the input's without its extension, {ext} its extension.
fs::path named(const fs::path& relative, const std::optional<std::string>& pattern) {
    if (!pattern) return relative;
    std::string name = *pattern;
    const std::string stem = relative.stem().string(), extension = relative.extension().string();
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"{name}", stem},
                                       {"{ext}", extension.empty() ? "" : extension.substr(1)}})
        for (size_t at = name.find(field); at != std::string::npos; at = name.find(field, at + value.size()))
            name.replace(at, field.size(), value);
    return relative.parent_path() / name;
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
    bool left = false;  // its output exists, and --skip-existing leaves it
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
    std::error_code error;
    if (options.skipExisting && fs::exists(work.target, error)) {
        work.left = true;
        return;
    }
    attempt(work, [&] {
        const InputFile file = identifyInput(work.input, false);
        if (file.kind == InputFile::Kind::video)
            throw fileFailure(work.input, "is a video; videos are retouched one at a time: shadelift INPUT OUTPUT");
        checkFrameFits(work.input, file.width, file.height, options.maxMegapixels);
        checkImageWritable(work.target);
        // The subfolder that mirrors the input's.
        makeFolder(fs::path(work.target).parent_path().string());
        work.task = std::make_unique<ImageTask>(work.input, work.target, options.overwrite);
    });
}

void write(ImageWork& work, const Options& options) {
    if (work.left) return;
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
    const Batch batch = imagesOf(options.inputs, options.recursive);
    for (const std::string& line : batch.skipped) platform::writeToUser("shadelift: " + line + "\n");
    std::vector<std::string> inputs;
    for (const BatchImage& image : batch.images) inputs.push_back(image.input);
    if (inputs.empty()) throw CommandFailure("no images to retouch in " + options.inputs.front());
    makeFolder(folder);

    std::unique_ptr<PlugInSession> session;
    std::set<std::string> targets;
    int failed = 0, written = 0, left = 0;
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
            const BatchImage& image = batch.images[next++];
            const std::string& input = image.input;
            reading.emplace(input, (fs::path(folder) / named(image.relative, options.outputName)).string());
            if (!targets.insert(reading->target).second)
                reading->failure = std::make_exception_ptr(fileFailure(
                    input, "has the name of an earlier input, whose output is " + reading->target));
        }
        {
            // Joined before the step ends, however it ends.
            const std::future<void> read = beside(reading, [&](ImageWork& work) { prepare(work, options); });
            const std::future<void> written = beside(writing, [&](ImageWork& work) { write(work, options); });
            if (rendering && !rendering->failure && !rendering->left) {
                // A plug-in that does not set up ends the job: no image would be retouched.
                if (!session) session = plugIn.get();
                attempt(*rendering, [&] {
                    rendering->result = session->render(rendering->task->image.frame, options.controls);
                });
            }
        }
        if (writing && writing->written) ++written;
        if (writing && writing->left) ++left;
        // The user's interrupt ends the job, not one image; those written are whole.
        stopIfInterrupted(written ? std::to_string(written) + " of " + std::to_string(inputs.size()) +
                                        " images are complete in " + folder
                                  : nothingWritten);
        if (writing) tell(*writing);
    }
    const std::string leftAlone =
        left ? "; " + std::to_string(left) + " left as they were (--skip-existing)" : std::string();
    if (failed)
        throw CommandFailure(std::to_string(failed) + " of " + std::to_string(inputs.size()) + " images failed" +
                             (failed < static_cast<int>(inputs.size()) ? "; the others are in " + folder : "") +
                             leftAlone);
    progress.finish("retouched " + std::to_string(written) + " of " + std::to_string(inputs.size()) +
                    " images into " + folder + leftAlone + ",");
}

}  // namespace shadelift::cli
