#include "Options.h"

#include <OpenImageIO/oiioversion.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>

#include "CommandFailure.h"
#include "FrameBudget.h"

namespace shadelift::cli {

namespace {

struct OptionEntry {
    std::string_view name;
    std::string_view value;  // the value's placeholder; empty for a switch
    std::string_view help;
    std::function<void(Options&, const std::string&)> apply;
};

CommandFailure usageFailure(const std::string& line) { return CommandFailure(line, exitUsage); }

// "a, b or c".
template <size_t count>
std::string listOf(const std::array<std::string_view, count>& names) {
    std::string list;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += names[i];
    }
    return list;
}

// Whether all of `text` is a whole number, put into `value`.
bool parseWhole(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int wholeNumber(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    if (!parseWhole(text, value) || value < low || value > high)
        throw usageFailure(option + " must be a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

double positiveNumber(const std::string& option, const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 1e9)
        throw usageFailure(option + " must be a number above 0, not \"" + text + "\"");
    return value;
}

// "FIRST:COUNT", FIRST from 0 and COUNT from 1.
FrameRange frameRange(const std::string& text) {
    const size_t colon = text.find(':');
    FrameRange range;
    if (colon == std::string::npos || !parseWhole(std::string_view(text).substr(0, colon), range.first) ||
        !parseWhole(std::string_view(text).substr(colon + 1), range.count) || range.first < 0 || range.count < 1)
        throw usageFailure("--frames must be FIRST:COUNT, the number of the first frame (from 0) and how many (at "
                           "least 1), not \"" + text + "\"");
    return range;
}

template <typename Choice, size_t count>
Choice choice(const std::string& option, const std::string& text, const std::array<std::string_view, count>& names) {
    for (size_t i = 0; i < count; ++i)
        if (text == names[i]) return static_cast<Choice>(i);
    throw usageFailure(option + " must be " + listOf(names) + ", not \"" + text + "\"");
}

constexpr std::array<std::string_view, 4> bitDepthNames{"8", "16", "half", "float"};

const std::vector<OptionEntry>& optionTable() {
    static const std::vector<OptionEntry> entries{
        {"--sensitivity", "N", "strength of the correction, 0 to 100 (default 75)",
         [](Options& o, const std::string& v) { o.controls.sensitivity = wholeNumber("--sensitivity", v, 0, 100); }},
        {"--warmth", "N", "tilts the correction towards red and away from blue, 0 to 100 (default 0)",
         [](Options& o, const std::string& v) { o.controls.warmth = wholeNumber("--warmth", v, 0, 100); }},
        {"--portrait-scale", "SCALE",
         "how the person is framed, which sets the scale the network works at: close-up, half-length or "
         "full-length (default half-length)",
         [](Options& o, const std::string& v) {
             o.controls.portraitScale = choice<PortraitScale>("--portrait-scale", v, portraitScaleNames);
         }},
        {"--colorspace", "SPACE", "how the input is encoded: rec709 or log (default rec709)",
         [](Options& o, const std::string& v) {
             o.controls.colorspace = choice<Colorspace>("--colorspace", v, colorspaceNames);
         }},
        {"--show-mask", "",
         "write the correction mask instead of the result: grey where nothing changes, lighter where the effect "
         "lightens, darker where it darkens",
         [](Options& o, const std::string&) { o.controls.showMask = true; }},
        {"--compare", "FILE", "also write one picture of the image (a video's first frame): before, after and the mask "
                              "side by side",
         [](Options& o, const std::string& v) { o.compare = v; }},
        {"--bit-depth", "DEPTH", "images: write 8, 16, half or float samples (default: the input's)",
         [](Options& o, const std::string& v) { o.bitDepth = choice<BitDepth>("--bit-depth", v, bitDepthNames); }},
        {"--png-compression", "N",
         "PNG images: zlib's compression level, 0 to 9; lossless at every level, higher levels make smaller files "
         "more slowly (default 1, the fastest)",
         [](Options& o, const std::string& v) { o.pngCompression = wholeNumber("--png-compression", v, 0, 9); }},
        {"--codec", "NAME", "videos: the ffmpeg encoder (default libx264, libvpx-vp9 for .webm)",
         [](Options& o, const std::string& v) {
             if (v.empty()) throw usageFailure("--codec needs an encoder's name");
             o.codec = v;
         }},
        {"--crf", "N", "videos: the encoder's constant rate factor, lower is better (default 16 for libx264, 15 "
                       "for libvpx-vp9: visually lossless)",
         [](Options& o, const std::string& v) { o.crf = wholeNumber("--crf", v, 0, 63); }},
        {"--frames", "FIRST:COUNT",
         "videos: retouch only COUNT frames from frame FIRST (numbered from 0 as ffprobe counts them), keeping their "
         "timestamps",
         [](Options& o, const std::string& v) { o.frames = frameRange(v); }},
        {"--no-audio", "", "videos: write the video alone", [](Options& o, const std::string&) { o.noAudio = true; }},
        {"--output-folder", "FOLDER",
         "retouch every INPUT image, and the images in every INPUT folder, into FOLDER under their own names, with "
         "one start of the plug-in (also -o FOLDER); a file that fails is told and the others go on",
         [](Options& o, const std::string& v) {
             if (v.empty()) throw usageFailure("--output-folder needs a folder");
             o.outputFolder = v;
         }},
        {"--overwrite", "", "replace OUTPUT (and the --compare file) when it exists",
         [](Options& o, const std::string&) { o.overwrite = true; }},
        {"--max-megapixels", "N",
         "retouch frames of up to N million pixels (default: as many as this machine's memory holds, about "
         "MEMORY_LIMIT)",
         [](Options& o, const std::string& v) { o.maxMegapixels = positiveNumber("--max-megapixels", v); }},
        {"--plugin", "FILE", "the plug-in file to load (default PLUGIN)",
         [](Options& o, const std::string& v) { o.plugIn = v; }},
        {"--quiet", "", "no progress bar", [](Options& o, const std::string&) { o.quiet = true; }},
        {"--verbose", "", "show the diagnostic lines of the plug-in, its backend and the libraries instead of logging them",
         [](Options& o, const std::string&) { o.verbose = true; }},
        {"--help", "", "this text", [](Options& o, const std::string&) { o.help = true; }},
        {"--version", "", "the program's version", [](Options& o, const std::string&) { o.version = true; }},
    };
    return entries;
}

const OptionEntry& optionNamed(const std::string& name) {
    for (const OptionEntry& entry : optionTable())
        if (entry.name == name) return entry;
    std::string names;
    for (const OptionEntry& entry : optionTable()) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    throw usageFailure("unknown option " + name + "; the options are " + names);
}

std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
    if (const size_t at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

constexpr size_t helpIndent = 26;
constexpr size_t helpWidth = 100;

// Breaks `text` into lines that end by helpWidth, the first starting at
// column `start`, the others at helpIndent.
std::string wrapped(const std::string& text, size_t start) {
    std::string result;
    size_t column = start;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find(' ', from);
        if (to == std::string::npos) to = text.size();
        const std::string word = text.substr(from, to - from);
        if (column > start && column + 1 + word.size() > helpWidth) {
            result += "\n" + std::string(helpIndent, ' ');
            column = helpIndent;
        } else if (column > start) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        from = to + 1;
    }
    return result;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string name = argument == "-h"   ? "--help"
                                 : argument == "-o" ? "--output-folder"
                                                    : argument.substr(0, equals);
        const OptionEntry& entry = optionNamed(name);
        if (entry.value.empty()) {
            if (equals != std::string::npos) throw usageFailure(name + " takes no value");
            entry.apply(options, {});
        } else if (equals != std::string::npos) {
            entry.apply(options, argument.substr(equals + 1));
        } else {
            if (i + 1 == arguments.size())
                throw usageFailure(name + " needs a value: " + name + " " + std::string(entry.value));
            entry.apply(options, arguments[++i]);
        }
    }
    if (options.help || options.version) return options;
    if (options.outputFolder) {
        if (files.empty()) throw usageFailure("give the images to retouch into " + *options.outputFolder);
        if (options.compare) throw usageFailure("--compare is for one INPUT OUTPUT, not for an output folder");
        if (options.codec || options.crf)
            throw usageFailure("--codec and --crf are for videos, which are retouched one at a time: "
                               "shadelift INPUT OUTPUT");
        options.inputs = files;
        return options;
    }
    if (files.size() != 2)
        throw usageFailure("give one INPUT and one OUTPUT file (" + std::to_string(files.size()) +
                           " given); see shadelift --help");
    options.input = files[0];
    options.output = files[1];
    return options;
}

std::string helpText(const std::string& plugIn, const std::string& log) {
    std::string text =
        "Usage: shadelift INPUT OUTPUT [options]\n"
        "       shadelift INPUT... -o FOLDER [options]\n"
        "\n"
        "Shadelift retouches portraits: it takes out small blemishes, spots darker or\n"
        "lighter than the skin around them, and keeps the face's light, the skin's\n"
        "texture and its features.\n"
        "INPUT is an image (PNG, JPEG, TIFF, OpenEXR, DPX and the other formats that OpenImageIO reads) or a\n"
        "video (what ffmpeg reads); OUTPUT is a file of the same kind, never INPUT. 8-bit images are retouched\n"
        "in 8 bits, 16-bit ones in 16 bits, half and float ones in float; videos in 16 bits, keeping their\n"
        "frame rate, frames, timestamps and audio.\n"
        "With -o FOLDER, every INPUT image and the images in every INPUT folder are retouched into FOLDER\n"
        "(made when missing) under their own names, one after the other; videos go one at a time.\n"
        "\n"
        "Options:\n";
    for (const OptionEntry& entry : optionTable()) {
        std::string left = "  " + std::string(entry.name) + (entry.value.empty() ? "" : " " + std::string(entry.value));
        left.resize(std::max<size_t>(left.size() + 2, helpIndent), ' ');
        const std::string help = replaced(replaced(std::string(entry.help), "PLUGIN", plugIn), "MEMORY_LIMIT",
                                          formatMegapixels(largestFrameMegapixels()) + " megapixels here");
        text += left + wrapped(help, left.size()) + "\n";
    }
    text +=
        "\n"
        "The output is written to a temporary file beside OUTPUT and takes its name only when complete.\n"
        "PNG files are written at zlib's fastest level (--png-compression 1), with one row filter (Average);\n"
        "from level 2 libpng chooses a filter per row, and --png-compression 9 makes the smallest files,\n"
        "with the same pixels.\n"
        "Videos are encoded with libx264 at --crf 16 (libvpx-vp9 at --crf 15 for .webm), which looks the same\n"
        "as the input. Put -- before file names that begin with '-'.\n"
        "The diagnostic lines of the plug-in, its backend and the libraries go to " +
        log +
        " (the last run's;\n"
        "a run that starts while another is logging there writes shadelift-2.log, shadelift-3.log and on).\n"
        "Exit status: 0 done, 1 failed (with -o: any file failed), 2 bad options, 130 interrupted (129 when the\n"
        "terminal closed, 141 when the reader of its output went away, 143 when asked to terminate).\n"
        "\n"
        "Example:\n"
        "  shadelift portrait.jpg retouched.jpg --sensitivity 60 --compare compare.png\n"
        "  shadelift shoot/ -o retouched/\n";
    return text;
}

std::string versionText() { return "shadelift " SHADELIFT_VERSION " (OpenImageIO " OIIO_VERSION_STRING ")\n"; }

}  // namespace shadelift::cli
