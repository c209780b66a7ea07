/*
 * Tells a still image from a video by asking the readers themselves. checkReadable first rejects
 * missing, non-regular, unreadable or empty files. identifyInput then asks ffprobe first when
 * videoLikely and returns a movie at once. Otherwise it asks the image probe, and turns to ffprobe
 * only when that probe reports a problem.
 */
#include "InputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "CommandFailure.h"
#include "ImageFile.h"

namespace shadelift::cli {

namespace {

void checkReadable(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw fileFailure(path, "no such file");
    if (std::filesystem::is_directory(status)) throw fileFailure(path, "is a folder, not a file");
    if (!std::filesystem::is_regular_file(status)) throw fileFailure(path, "is not a regular file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw fileFailure(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    // One byte tells an empty file from a filled one, and errno is kept before fclose can change
    // it.
    const bool empty = std::fgetc(file) == EOF;
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError) throw fileFailure(path, std::string("cannot be read (") + std::strerror(readError) + ")");
    if (empty) throw fileFailure(path, "is empty");
}

}  // namespace

InputFile identifyInput(const std::string& path, bool videoLikely) {
    checkReadable(path);
    std::optional<MediaProbe> media;
    if (videoLikely) {
        // What ffprobe cannot read, OpenImageIO is asked about below, and its failure told after.
        try {
            media = probeMedia(path);
        } catch (const CommandFailure&) {
        }
        // Without asking OpenImageIO, whose loading is the longest part of a short video's start.
        if (media && media->isMovie())
            return {InputFile::Kind::video, media->video->width, media->video->height, media->video};
    }
    const ImageProbe image = probeImage(path);
    if (image.problem.empty()) return {InputFile::Kind::image, image.width, image.height, std::nullopt};
    // If ffprobe was not asked, or failed above, it is asked now, and a failure this time
    // propagates.
    if (!media) media = probeMedia(path);
    // A still-picture demuxer means the file is an image, so the image probe's problem is the one
    // reported.
    if (media->isStillPicture()) throw fileFailure(path, "is a damaged image (" + image.problem + ")");
    if (!media->video) throw fileFailure(path, "has no video stream");
    return {InputFile::Kind::video, media->video->width, media->video->height, media->video};
}

}  // namespace shadelift::cli
