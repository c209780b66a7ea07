#pragma once
// Images through one plug-in session, three at a time: the next one is read and
// the previous one written while this one renders, so that the render, which
// fills the cores, seldom waits. Each output is claimed before its image is read
// and written into its temporary file.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Frame.h"
#include "ImageFile.h"
#include "Options.h"
#include "OutputFile.h"
#include "PlugInSession.h"

namespace shadelift::cli {

// An image and its output.
struct ImageTask {
    ImageTask(const std::string& input, const std::string& target, bool overwrite);
    std::unique_ptr<OutputFile> output;
    Image image;
};

// One input on its way through the run. A failure ends its way; it is told when
// the input leaves the run, so that the lines come in the order of the inputs.
struct ImageWork {
    ImageWork(std::string input, std::string target) : input(std::move(input)), target(std::move(target)) {}
    std::string input;
    std::string target;
    bool left = false;  // its output exists, and --skip-existing leaves it
    std::unique_ptr<ImageTask> task;
    std::optional<Frame> result;
    std::exception_ptr failure;
    bool written = false;  // its output whole
};

// How a run treats its images.
struct ImageRun {
    // Each output takes its name once written; else it stays in its temporary
    // file, in the work's task, for `finished` to take.
    bool commitEach = true;
    // The folder of each output is made when missing.
    bool makeFolders = false;
    // Each work, in the order given, once its way is over; what it throws ends the run.
    std::function<void(ImageWork&)> finished;
    // What is complete once `written` outputs are, for an interrupt.
    std::function<std::string(int written)> completed;
};

// Reads, renders and writes every work; the plug-in session is awaited at the first render.
void retouchInTurn(std::vector<ImageWork> works, const Options& options, PendingPlugInSession& plugIn,
                   const ImageRun& run);

}  // namespace shadelift::cli
