#pragma once
// Image files through OpenImageIO, in a module of their own beside the command
// (shadelift-images.so), which the command loads once it has started its other
// work: OpenImageIO brings some 260 shared libraries, and loading them is the
// largest part of a short job's start-up. The command and the module are built
// together.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "Frame.h"
#include "Options.h"

namespace shadelift::cli {

// The file as read, in its own sample type, with its alpha, metadata and
// further channels; the module's own.
struct ImageContent;

struct Image {
    std::shared_ptr<const ImageContent> file;
    Frame frame;  // its colour and alpha, in the sample type of its path through the plug-in
    bool grey;    // one channel of colour, which the output widens to three
};

// How an image is written, besides its pixels.
struct ImageWriting {
    std::optional<BitDepth> bitDepth;  // else the file's
    int pngCompression = defaultPngCompression;
    std::optional<int> quality;  // JPEG's; else the input's where it is a JPEG, else defaultJpegQuality
};

// A picture of a comparison and the word above it.
struct Panel {
    const Frame& frame;
    std::string label;
};

// What OpenImageIO makes of a file: a still image of that size, or why not.
struct ImageProbe {
    std::string problem;  // empty for a still image
    int width = 0, height = 0;
};

// The module's work; the functions of ImageFile.h say what each part does.
class ImageFiles {
public:
    virtual ~ImageFiles() = default;
    virtual ImageProbe probe(const std::string& path) = 0;
    virtual Image read(const std::string& path) = 0;
    // Empty when OpenImageIO writes images of `path`'s kind, else why not.
    virtual std::string unwritableBecause(const std::string& path) = 0;
    virtual void write(const Image& image, const Frame& colour, const ImageWriting& writing, const std::string& path,
                       const std::string& target) = 0;
    virtual void writeSideBySide(const std::array<Panel, 3>& panels, const std::string& path,
                                 const std::string& target) = 0;
};

}  // namespace shadelift::cli

// The module's one export: its ImageFiles, which live as long as the process.
extern "C" shadelift::cli::ImageFiles* shadeliftImageFiles();
