#pragma once
// Still images: the pixels as a frame for the plug-in, and the rest of the file
// (alpha, metadata, further channels) written back around the retouched colour.
// The work is the image module's (ImageFiles.h), loaded on first use: a job
// starts its other work first, since loading blocks every other thread that
// loads a library or starts a thread.

#include <optional>
#include <string>

#include "Frame.h"
#include "ImageFiles.h"
#include "Options.h"

namespace shadelift::cli {

// What OpenImageIO makes of `path`.
ImageProbe probeImage(const std::string& path);

// Throws CommandFailure, naming the file, when it cannot be read as one image.
Image readImage(const std::string& path);

// Whether OpenImageIO writes images of `path`'s kind.
bool imageWritable(const std::string& path);
// Throws CommandFailure unless it does.
void checkImageWritable(const std::string& path);

// How the options write images.
ImageWriting imageWriting(const Options& options);

// `image` with its colour replaced by `colour`'s, written as `writing` says
// into `path`; `target` names it in failures.
void writeImage(const Image& image, const Frame& colour, const ImageWriting& writing, const std::string& path,
                const std::string& target);

// Three frames of one size side by side, in their colour without alpha, each
// under its label; a PNG file at the default compression.
void writeSideBySide(const std::array<Panel, 3>& panels, const std::string& path, const std::string& target);

}  // namespace shadelift::cli
