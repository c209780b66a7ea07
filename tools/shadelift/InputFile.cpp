/*
 * Decides whether the input is a still image or a video. It first makes sure the path names a
 * readable, non-empty regular file, then asks OpenImageIO, and waits for ffprobe only when
 * OpenImageIO cannot read the file. ffprobe can be started up front; it is then dropped unread
 * when the file turns out to be an image.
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
    // The error-code overload does not throw, so any failure to get the status counts as a missing
    // file.
    if (!std::filesystem::exists(status)) throw fileFailure(path, "no such file");
    if (std::filesystem::is_directory(status)) throw fileFailure(path, "is a folder, not a file");
    if (!std::filesystem::is_regular_file(status)) throw fileFailure(path, "is not a regular file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw fileFailure(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    // Reading one byte tells an empty file from a readable one; fgetc also returns EOF on a read
    // error, which ferror separates.
    const bool empty = std::fgetc(file) == EOF;
    // errno is taken before fclose can change it.
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError) throw fileFailure(path, std::string("cannot be read (") + std::strerror(readError) + ")");
    if (empty) throw fileFailure(path, "is empty");
}

}  // namespace

InputFile identifyInput(const std::string& path, bool videoLikely) {
    checkReadable(path);
    std::optional<PendingMediaProbe> mediaProbe;
    if (videoLikely) mediaProbe.emplace(path);
    const ImageProbe image = probeImage(path);
    // A file that OpenImageIO reads is an image; a pending ffprobe is dropped unread.
    if (image.problem.empty()) return {InputFile::Kind::image, image.width, image.height, std::nullopt};
    if (!mediaProbe) mediaProbe.emplace(path);
    const MediaProbe media = mediaProbe->result();
    // ffprobe sees a single still picture that OpenImageIO could not read, so the file is reported
    // as a damaged image, with OpenImageIO's reason.
    if (media.isStillPicture()) throw fileFailure(path, "is a damaged image (" + image.problem + ")");
    if (!media.video) throw fileFailure(path, "has no video stream");
    return {InputFile::Kind::video, media.video->width, media.video->height, media.video};
}

}  // namespace shadelift::cli
