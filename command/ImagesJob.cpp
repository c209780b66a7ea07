// Many images through one plug-in session, each into the output folder under
// its own name. A file that fails is told by name and the others go on.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "CommandFailure.h"
#include "ImageFile.h"
#include "ImagePipeline.h"
#include "Interruption.h"
#include "Jobs.h"
#include "OutputFile.h"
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

}  // namespace

void retouchImages(const Options& options, PendingPlugInSession& plugIn) {
    const std::string& folder = *options.outputFolder;
    const Batch batch = imagesOf(options.inputs, options.recursive);
    for (const std::string& line : batch.skipped) platform::writeToUser("shadelift: " + line + "\n");
    std::vector<std::string> inputs;
    for (const BatchImage& image : batch.images) inputs.push_back(image.input);
    if (inputs.empty()) throw CommandFailure("no images to retouch in " + options.inputs.front());
    makeFolder(folder);

    std::set<std::string> targets;
    int failed = 0, written = 0, left = 0;
    Progress progress(static_cast<int>(inputs.size()), options.quiet, Progress::Unit::files);
    std::vector<ImageWork> works;
    for (const BatchImage& image : batch.images) {
        ImageWork& work =
            works.emplace_back(image.input, (fs::path(folder) / named(image.relative, options.outputName)).string());
        if (!targets.insert(work.target).second)
            work.failure = std::make_exception_ptr(
                fileFailure(image.input, "has the name of an earlier input, whose output is " + work.target));
    }
    ImageRun run;
    run.makeFolders = true;
    // A failure told by name; the progress counts every file.
    run.finished = [&](const ImageWork& work) {
        written += work.written;
        left += work.left;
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
    // Those written are whole.
    run.completed = [&](int written) {
        return written ? std::to_string(written) + " of " + std::to_string(inputs.size()) +
                             " images are complete in " + folder
                       : std::string(nothingWritten);
    };
    retouchInTurn(std::move(works), options, plugIn, run);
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
