/*
 * Forwards each still-image call to the image module's ImageFiles, which the first call loads from
 * the command's folder and which then stays for the process. Loading sits behind a function-local
 * static, so it runs once however many threads ask. A load that throws leaves the static unset, so
 * the next call tries again and fails with the same message.
 */
#include "ImageFile.h"

#include "CommandFailure.h"
#include "Installation.h"
#include "platform/Library.h"

namespace shadelift::cli {

namespace {

// The module's ImageFiles; throws CommandFailure when it cannot be loaded.
// The module stays loaded: images it read are freed by its code.
ImageFiles* loadImageFiles() {
    // The platform gives the library's file name and its suffix, and besideCommand places it in
    // the command's own folder.
    const std::string path = besideCommand(platform::libraryFileName("shadelift-images"));
    const platform::LibraryHandle library = platform::loadLibrary(path);
    if (!library)
        throw CommandFailure(path + ": cannot be loaded (" + platform::lastSystemErrorText() +
                             "); shadelift is not installed whole");
    // The exported function is found by name and cast to the type that ImageFiles.h declares for
    // it.
    const auto entry = reinterpret_cast<ImageFiles* (*)()>(platform::findSymbol(library, "shadeliftImageFiles"));
    if (!entry) throw CommandFailure(path + ": is not shadelift's image module; shadelift is not installed whole");
    return entry();
}

ImageFiles& imageFiles() {
    // C++ initialises this once and in a thread-safe way; while loadImageFiles throws, each call
    // retries it.
    static ImageFiles* const files = loadImageFiles();
    return *files;
}

}  // namespace

ImageProbe probeImage(const std::string& path) { return imageFiles().probe(path); }

Image readImage(const std::string& path) { return imageFiles().read(path); }

bool imageWritable(const std::string& path) { return imageFiles().unwritableBecause(path).empty(); }

void checkImageWritable(const std::string& path) {
    // An empty reason means writable; any other text is the module's reason and goes into the
    // failure.
    if (const std::string problem = imageFiles().unwritableBecause(path); !problem.empty())
        throw fileFailure(path, "is not a kind of image that shadelift writes (" + problem + ")");
}

ImageWriting imageWriting(const Options& options) {
    // Only the PNG compression gets a value here; an unset bit depth or quality leaves the choice
    // to the module, as ImageWriting describes.
    return {options.bitDepth, options.pngCompression.value_or(defaultPngCompression), options.quality};
}

void writeImage(const Image& image, const Frame& colour, const ImageWriting& writing, const std::string& path,
                const std::string& target) {
    imageFiles().write(image, colour, writing, path, target);
}

void writeSideBySide(const std::array<Panel, 3>& panels, const std::string& path, const std::string& target) {
    imageFiles().writeSideBySide(panels, path, target);
}

}  // namespace shadelift::cli
