// Many images through one plug-in session, each into the output folder under
// its own name. A file that fails is told by name and the others go on.

#include <algorithm>
#include <filesystem>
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

std::unique_ptr<ImageTask> prepare(const std::string& input, const std::string& target, const Options& options) {
    const InputFile file = identifyInput(input, false);
    if (file.kind == InputFile::Kind::video)
        throw fileFailure(input, "is a video; videos are retouched one at a time: shadelift INPUT OUTPUT");
    checkFrameFits(input, file.width, file.height, options.maxMegapixels);
    checkImageWritable(target);
    return std::make_unique<ImageTask>(input, target, options.overwrite);
}

}  // namespace

void retouchImages(const Options& options, PendingPlugInSession& plugIn) {
    const std::string& folder = *options.outputFolder;
    const std::vector<std::string> inputs = imagesOf(options.inputs);
    if (inputs.empty()) throw CommandFailure("no images to retouch in " + options.inputs.front());
    makeFolder(folder);

    std::unique_ptr<PlugInSession> session;
    std::set<std::string> targets;
    int failed = 0;
    Progress progress(static_cast<int>(inputs.size()), options.quiet, Progress::Unit::files);
    // Told by name, unless the user's interrupt ends the job.
    const auto fail = [&](const std::string& input, const std::exception& error) {
        if (interruption()) throw;
        ++failed;
        const bool named = dynamic_cast<const CommandFailure*>(&error) != nullptr;
        progress.tell("shadelift: " + (named ? "" : input + ": ") + error.what());
        progress.frameDone();
    };
    for (const std::string& input : inputs) {
        const std::string target = (fs::path(folder) / fs::path(input).filename()).string();
        std::unique_ptr<ImageTask> task;
        try {
            if (!targets.insert(target).second)
                throw fileFailure(input, "has the name of an earlier input, whose output is " + target);
            task = prepare(input, target, options);
        } catch (const std::exception& error) {
            fail(input, error);
            continue;
        }
        // A plug-in that does not set up ends the job: no image would be retouched.
        if (!session) session = plugIn.get();
        try {
            const Frame result = session->render(task->image.frame, options.controls);
            stopIfInterrupted();
            writeImage(task->image, result, options.bitDepth,
                       options.pngCompression.value_or(defaultPngCompression), task->output.temporary(), target);
            stopIfInterrupted();
            task->output.commit();
        } catch (const std::exception& error) {
            fail(input, error);
            continue;
        }
        progress.frameDone();
    }
    if (failed)
        throw CommandFailure(std::to_string(failed) + " of " + std::to_string(inputs.size()) + " images failed" +
                             (failed < static_cast<int>(inputs.size()) ? "; the others are in " + folder : ""));
}

}  // namespace shadelift::cli
