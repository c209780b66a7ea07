#pragma once
// The command line: the files, the effect's controls and how to write and run.

#include <optional>
#include <string>
#include <vector>

#include "EffectControls.h"

namespace shadelift::cli {

// JPEG's quality where the input's own cannot be read: about what cameras and
// editors write, without visible loss.
constexpr int defaultJpegQuality = 92;

// zlib's level for PNG files: its fastest, which loses nothing either (PNG is lossless).
constexpr int defaultPngCompression = 1;

// Sample types an output image can be written in.
enum class BitDepth { eight, sixteen, half, floating };

// Frames of a video (or an image sequence) by their numbers as ffprobe counts them, from 0.
struct FrameRange {
    int first = 0;
    int count = 0;
};

struct Options {
    std::string input;   // one INPUT OUTPUT job
    std::string output;
    std::vector<std::string> inputs;          // with an output folder: images, and folders of them
    std::optional<std::string> outputFolder;  // many images at once, each under its own name in the folder
    bool recursive = false;                   // with an output folder: the input folders' subfolders too
    std::optional<std::string> outputName;    // with an output folder: "{name}-retouched.{ext}"
    EffectControls controls;
    std::optional<std::string> compare;
    std::optional<BitDepth> bitDepth;   // images only
    std::optional<int> pngCompression;  // images only
    std::optional<int> quality;         // images only: JPEG's, 1 to 100
    std::optional<std::string> codec;   // videos only
    std::optional<int> crf;             // videos only
    std::optional<std::string> bitrate;      // videos only: "8M", "2500k"; instead of a crf
    std::optional<std::string> preset;       // videos only
    std::optional<std::string> pixelFormat;  // videos only
    std::optional<std::string> audioCodec;   // videos only
    std::optional<FrameRange> frames;   // videos and sequences; else every frame
    std::optional<int> startNumber;     // sequences: the first frame's number; else the lowest found
    bool noAudio = false;               // videos only
    std::optional<std::string> plugIn;  // else the one beside the program
    std::optional<double> maxMegapixels;  // else what the machine's memory holds
    bool overwrite = false;
    bool skipExisting = false;  // an existing output is left as it is, and its input skipped
    bool quiet = false;
    bool verbose = false;  // tell what was found and chosen
    bool debug = false;    // show the libraries' diagnostic lines instead of logging them
    bool help = false;
    bool version = false;
};

// The arguments after the program's name. Throws CommandFailure with the usage
// exit status, naming what is valid, for anything it cannot take.
Options parseOptions(const std::vector<std::string>& arguments);

// "-" or "FORMAT:-" (png:-): the standard input or output, not a file.
bool isStandardStream(const std::string& name);

std::string helpText();
std::string versionText();

}  // namespace shadelift::cli
