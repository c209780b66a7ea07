#pragma once
// Image sequences named by a printf-style pattern, as ffmpeg and ImageMagick
// take them: f_%04d.exr names f_0001.exr, f_0002.exr and on, numbers of more
// digits as they are (f_10000.exr); %d numbers without padding, %01d to %09d
// pad with zeros; %% is a %.

#include <optional>
#include <string>
#include <vector>

#include "Options.h"

namespace shadelift::cli {

class SequencePattern {
public:
    // The pattern of `name`; none when its file name holds no frame number.
    // Throws CommandFailure with the usage status for more than one, or one in a folder's name.
    static std::optional<SequencePattern> of(const std::string& name);

    const std::string& text() const { return text_; }
    // The file of frame `number`.
    std::string file(int number) const;
    // The numbers of the files in the pattern's folder that it names, from the lowest.
    std::vector<int> numbersFound() const;

private:
    std::string text_;
    std::string folder_;  // with its separator; empty for the working folder
    std::string before_, after_;  // the file name around the number, %% told as %
    int width_ = 0;  // the digits the number is padded to with zeros
};

// The frame numbers to retouch, in order: from `startNumber` (else the lowest
// found) to the highest found, or the `range` of those counted from 0. Throws
// CommandFailure naming the file of a number missing among them.
std::vector<int> sequenceFrames(const SequencePattern& pattern, std::optional<int> startNumber,
                                std::optional<FrameRange> range);

}  // namespace shadelift::cli
