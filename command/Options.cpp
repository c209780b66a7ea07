/*
 * Turns the command line into Options through one table of option entries, each with a long name,
 * an optional short name, a value placeholder, help text and an apply function. The same table
 * drives parsing, the "did you mean" suggestion for mistyped long options and the Options section
 * of the help. parseOptions finds each argument's entry and its value, either attached or the next
 * argument, lets the entry store it, then checks how the options combine and picks folder mode
 * (-o) or one INPUT and one OUTPUT. Every rejection is a CommandFailure carrying exitUsage, so bad
 * options never reach the retouching code.
 */
#include "Options.h"

#include <OpenImageIO/oiioversion.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <regex>
#include <string_view>
#include <vector>

#include "CommandFailure.h"
#include "FrameBudget.h"

namespace shadelift::cli {

namespace {

struct OptionEntry {
    std::string_view name;
    std::string_view shortName;  // "-s"; empty when there is none
    std::string_view value;  // the value's placeholder; empty for a switch
    std::string_view help;
    // Receives the Options being filled and the value text, which is empty for a switch; it checks
    // the value itself and throws a usage failure when it does not fit.
    std::function<void(Options&, const std::string&)> apply;
};

// Every command-line mistake goes through here, so all of them end with the same exitUsage status
// rather than the status for a failed run.
CommandFailure usageFailure(const std::string& line) { return CommandFailure(line, exitUsage); }

// "a, b or c".
template <size_t count>
std::string listOf(const std::array<std::string_view, count>& names) {
    std::string list;
    for (size_t i = 0; i < count; ++i) {
        // The separator comes before each name after the first: the last one gets " or ", so
        // bitDepthNames gives "8, 16, half or float", two names give "a or b", and one name stands
        // alone.
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += names[i];
    }
    return list;
}

// Whether all of `text` is a whole number, put into `value`.
bool parseWhole(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading '+' or spaces, and an overflowing number reports an error, so
    // both fail here. The end must reach the text's end: "12x" fails, and "-5" parses, leaving the
    // range check to reject it.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int wholeNumber(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    // The bounds are inclusive: wholeNumber("--sensitivity", "101", 0, 100) throws "--sensitivity
    // must be a whole number from 0 to 100, not "101"".
    if (!parseWhole(text, value) || value < low || value > high)
        throw usageFailure(option + " must be a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

double positiveNumber(const std::string& option, const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // !(value > 0) rejects zero, negatives and a parsed "nan" in one test; the 1e9 ceiling rejects
    // "inf" and absurd sizes.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 1e9)
        throw usageFailure(option + " must be a number above 0, not \"" + text + "\"");
    return value;
}

std::string nonEmpty(const std::string& option, const std::string& text) {
    // Catches "--preset=" and an empty next argument, which would otherwise store an empty name.
    if (text.empty()) throw usageFailure(option + " needs a value");
    return text;
}

// A pattern of output names: {name} and {ext} in a file name.
std::string outputName(const std::string& pattern) {
    // Both separators are refused on every platform, so a pattern means the same thing wherever it
    // runs.
    if (pattern.find('/') != std::string::npos || pattern.find('\\') != std::string::npos)
        throw usageFailure("--output-name is a file name, not a path: \"" + pattern + "\"");
    if (pattern.find("{name}") == std::string::npos)
        throw usageFailure("--output-name must hold {name}, or every image would get the same name: \"" + pattern +
                           "\"");
    std::string rest = pattern;
    // Removes every {name} and {ext}, so whatever braces are left can only be unknown fields or
    // stray braces: "{name}_fixed.{ext}" leaves "_fixed." and passes, while "{name}.{Ext}" leaves
    // "{Ext}" and fails.
    for (const std::string field : {"{name}", "{ext}"})
        for (size_t at = rest.find(field); at != std::string::npos; at = rest.find(field)) rest.erase(at, field.size());
    if (rest.find_first_of("{}") != std::string::npos)
        throw usageFailure("--output-name knows {name} and {ext}, not \"" + pattern + "\"");
    return pattern;
}

// "FIRST:COUNT", FIRST from 0 and COUNT from 1.
FrameRange frameRange(const std::string& text) {
    const size_t colon = text.find(':');
    FrameRange range;
    // "10:5" gives first 10 and count 5. A text with no colon, "10:0", "-1:3" or "1:2:3" fails,
    // the last because parseWhole must consume all of "2:3".
    if (colon == std::string::npos || !parseWhole(std::string_view(text).substr(0, colon), range.first) ||
        !parseWhole(std::string_view(text).substr(colon + 1), range.count) || range.first < 0 || range.count < 1)
        throw usageFailure("--frames must be FIRST:COUNT, the number of the first frame (from 0) and how many (at "
                           "least 1), not \"" + text + "\"");
    return range;
}

// The match's index is cast to the enum, so each names array must list its names in the order of
// the enum's values.
template <typename Choice, size_t count>
Choice choice(const std::string& option, const std::string& text, const std::array<std::string_view, count>& names) {
    for (size_t i = 0; i < count; ++i)
        if (text == names[i]) return static_cast<Choice>(i);
    throw usageFailure(option + " must be " + listOf(names) + ", not \"" + text + "\"");
}

constexpr std::array<std::string_view, 4> bitDepthNames{"8", "16", "half", "float"};

const std::vector<OptionEntry>& optionTable() {
    // Built once, on the first call; the entries' order is the order of the help listing and the
    // order nearestOption scans, where the earlier entry wins a tie.
    static const std::vector<OptionEntry> entries{
        {"--sensitivity", "-s", "N", "strength of the correction, 0 to 100 (default 75)",
         [](Options& o, const std::string& v) { o.controls.sensitivity = wholeNumber("--sensitivity", v, 0, 100); }},
        {"--warmth", "-w", "N", "tilts the correction towards red and away from blue, 0 to 100 (default 0)",
         [](Options& o, const std::string& v) { o.controls.warmth = wholeNumber("--warmth", v, 0, 100); }},
        {"--portrait-scale", "", "SCALE",
         "how the person is framed, which sets the scale the network works at: close-up, half-length or "
         "full-length (default half-length)",
         [](Options& o, const std::string& v) {
             o.controls.portraitScale = choice<PortraitScale>("--portrait-scale", v, portraitScaleNames);
         }},
        {"--colorspace", "", "SPACE", "how the input is encoded: rec709 or log (default rec709)",
         [](Options& o, const std::string& v) {
             o.controls.colorspace = choice<Colorspace>("--colorspace", v, colorspaceNames);
         }},
        {"--show-mask", "", "",
         "write the correction mask instead of the result: grey where nothing changes, lighter where the effect "
         "lightens, darker where it darkens",
         [](Options& o, const std::string&) { o.controls.showMask = true; }},
        {"--all-skin", "", "",
         "retouch all skin in the frame, as for faces the detector misses, instead of only the faces it finds",
         [](Options& o, const std::string&) { o.controls.allSkin = true; }},
        {"--compare", "", "FILE", "also write one picture of the image (a video's first frame): before, after and the mask "
                              "four times as strong, side by side and labelled",
         [](Options& o, const std::string& v) { o.compare = v; }},
        {"--bit-depth", "", "DEPTH", "images: write 8, 16, half or float samples (default: the input's)",
         [](Options& o, const std::string& v) { o.bitDepth = choice<BitDepth>("--bit-depth", v, bitDepthNames); }},
        {"--png-compression", "", "N",
         "PNG images: zlib's compression level, 0 to 9; lossless at every level, higher levels make smaller files "
         "more slowly (default 1, the fastest)",
         [](Options& o, const std::string& v) { o.pngCompression = wholeNumber("--png-compression", v, 0, 9); }},
        {"--quality", "", "N",
         "JPEG images: the quality, 1 to 100 (default: the input's where it is a JPEG, else 92)",
         [](Options& o, const std::string& v) { o.quality = wholeNumber("--quality", v, 1, 100); }},
        {"--codec", "", "NAME", "videos: the ffmpeg encoder (default libx264, libvpx-vp9 for .webm)",
         [](Options& o, const std::string& v) {
             if (v.empty()) throw usageFailure("--codec needs an encoder's name");
             o.codec = v;
         }},
        {"--crf", "", "N",
         "videos: the encoder's constant rate factor, lower is better: 0 to 51 for libx264 and libx265, 0 to 63 "
         "for libvpx-vp9 (default 16 for libx264, 15 for libvpx-vp9, 18 for libx265: visually lossless)",
         [](Options& o, const std::string& v) { o.crf = wholeNumber("--crf", v, 0, 63); }},
        {"--bitrate", "", "RATE", "videos: the video's bit rate in bits a second, as 8M or 2500k, instead of a crf",
         [](Options& o, const std::string& v) {
             static const std::regex rate(R"(\d+(\.\d+)?[kM]?)");
             // The pattern allows digits, an optional fraction and one optional k or M. stod reads
             // only the number before the suffix, so "0k" and "0.0M" are refused as zero, and the
             // accepted text is kept as typed: "8M" stays "8M".
             if (!std::regex_match(v, rate) || std::stod(v) <= 0)
                 throw usageFailure("--bitrate must be a number of bits a second, as 8M or 2500k, not \"" + v + "\"");
             o.bitrate = v;
         }},
        {"--preset", "", "NAME", "videos: the encoder's preset, as libx264's ultrafast to veryslow (default medium)",
         [](Options& o, const std::string& v) { o.preset = nonEmpty("--preset", v); }},
        {"--pix-fmt", "", "FORMAT",
         "videos: the pixel format, as yuv420p, or yuv420p10le for 10 bits (default: the input's where the "
         "encoder takes it)",
         [](Options& o, const std::string& v) { o.pixelFormat = nonEmpty("--pix-fmt", v); }},
        {"--audio-codec", "", "NAME",
         "videos: the ffmpeg encoder of the sound, or copy (default: copy where the container holds it)",
         [](Options& o, const std::string& v) { o.audioCodec = nonEmpty("--audio-codec", v); }},
        {"--frames", "", "FIRST:COUNT",
         "videos and sequences: retouch only COUNT frames from frame FIRST (numbered from 0 as ffprobe counts "
         "them, from a sequence's first); a video's keep their timestamps",
         [](Options& o, const std::string& v) { o.frames = frameRange(v); }},
        {"--start-number", "", "N", "sequences: the number of the first frame (default: the lowest found)",
         [](Options& o, const std::string& v) {
             // A sequence frame number from 0 up to nine digits.
             o.startNumber = wholeNumber("--start-number", v, 0, 999999999);
         }},
        {"--no-audio", "", "", "videos: write the video alone", [](Options& o, const std::string&) { o.noAudio = true; }},
        {"--output-folder", "-o", "FOLDER",
         "retouch every INPUT image, and the images in every INPUT folder, into FOLDER under their own names, with "
         "one start of the plug-in; a file that fails is told and the others go on",
         [](Options& o, const std::string& v) {
             // Unlike --compare and --plugin, an empty folder is refused here, before any files
             // are looked at.
             if (v.empty()) throw usageFailure("--output-folder needs a folder");
             o.outputFolder = v;
         }},
        {"--recursive", "-r", "",
         "with -o: go into the subfolders of every INPUT folder too, mirroring them under FOLDER",
         [](Options& o, const std::string&) { o.recursive = true; }},
        {"--output-name", "", "PATTERN",
         "with -o: name each output by PATTERN, where {name} is the input's name without its extension and {ext} "
         "its extension; another extension writes another format (default {name}.{ext})",
         [](Options& o, const std::string& v) { o.outputName = outputName(v); }},
        {"--overwrite", "-y", "", "replace OUTPUT (and the --compare file) when it exists",
         [](Options& o, const std::string&) { o.overwrite = true; }},
        {"--skip-existing", "-n", "",
         "leave an existing OUTPUT as it is and do nothing for it; with -o the other files go on, so a rerun "
         "finishes what an earlier run left",
         [](Options& o, const std::string&) { o.skipExisting = true; }},
        {"--max-megapixels", "", "N",
         "retouch frames of up to N million pixels (default: as many as this machine's memory holds, about "
         "MEMORY_LIMIT)",
         [](Options& o, const std::string& v) { o.maxMegapixels = positiveNumber("--max-megapixels", v); }},
        {"--plugin", "", "FILE", "the plug-in file to load (default: the one installed beside shadelift)",
         [](Options& o, const std::string& v) { o.plugIn = v; }},
        {"--quiet", "-q", "", "no progress bar", [](Options& o, const std::string&) { o.quiet = true; }},
        {"--verbose", "-v", "",
         "tell what was found and chosen: the input's kind, size, frames, rate and colour, the encoder, the pixel "
         "format and what happens to the sound",
         [](Options& o, const std::string&) { o.verbose = true; }},
        {"--debug", "", "",
         "also show the diagnostic lines of the plug-in, its backend and the libraries instead of logging them "
         "(also -vv)",
         [](Options& o, const std::string&) { o.verbose = o.debug = true; }},
        {"--help", "-h", "", "this text", [](Options& o, const std::string&) { o.help = true; }},
        {"--version", "", "", "the program's version", [](Options& o, const std::string&) { o.version = true; }},
    };
    return entries;
}

// Levenshtein's distance: the fewest letters to add, drop or change to make one text the other.
size_t editDistance(std::string_view a, std::string_view b) {
    // Keeps a single row of the table. row[j] is the distance between the first i letters of a and
    // the first j of b, and diagonal holds the previous row's row[j-1] before it is overwritten.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three choices are: drop a letter of a (above + 1), add a letter of b (left + 1),
            // or keep or change one (diagonal). editDistance("--colrspace", "--colorspace") is 1,
            // for one added 'o'.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option a mistyped or shortened `name` most likely means; none when no option is near.
std::optional<std::string_view> nearestOption(const std::string& name) {
    std::optional<std::string_view> nearest;
    // The cut-off grows with the name's length, and a match must come in strictly under it:
    // "--sensitivty" (12 letters) allows distances up to max(2, 3) = 3, and "--wamth" (7) allows
    // up to 2.
    size_t nearestDistance = std::max<size_t>(2, name.size() / 4) + 1;
    for (const OptionEntry& entry : optionTable()) {
        // A start of a long option name counts as distance 1, so "--sens" suggests
        // "--sensitivity". The size test excludes names of 3 characters or fewer, such as "--s",
        // which fall back to the edit distance.
        const size_t distance = entry.name.starts_with(name) && name.size() > 3 ? 1 : editDistance(name, entry.name);
        if (distance < nearestDistance) {
            nearest = entry.name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

const OptionEntry& optionNamed(const std::string& name) {
    for (const OptionEntry& entry : optionTable())
        if (entry.name == name || (!entry.shortName.empty() && entry.shortName == name)) return entry;
    // Suggestions are made only for the long form; a wrong short name like "-x" just gets the
    // pointer to --help.
    const auto nearest = name.starts_with("--") ? nearestOption(name) : std::nullopt;
    throw usageFailure("unknown option " + name + (nearest ? "; did you mean " + std::string(*nearest) + "?" : "") +
                       " (shadelift --help lists the options)");
}

std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
    // Only the first occurrence is replaced; the one placeholder used here appears once, in
    // --max-megapixels.
    if (const size_t at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// The column where option descriptions start, unless the option's own column is wider.
constexpr size_t helpIndent = 26;
constexpr size_t helpWidth = 80;

// Breaks `text` into lines of at most helpWidth columns, the first going on from
// column `start`, the others starting at `indent`.
std::string wrapped(const std::string& text, size_t start, size_t indent) {
    std::string result;
    size_t column = start;
    bool lineStarted = false;
    size_t from = 0;
    // Words are split at single spaces. A word wider than the line is kept whole on its own line,
    // and the first word is never moved, however late `start` is.
    while (from < text.size()) {
        size_t to = text.find(' ', from);
        // A default stays on the line of its value.
        if (to != std::string::npos && text.compare(from, to - from, "(default") == 0) to = text.find(' ', to + 1);
        if (to == std::string::npos) to = text.size();
        const std::string word = text.substr(from, to - from);
        // A word goes to a new line when it and its leading space would pass column 80: at column
        // 75, "default" needs 75 + 1 + 7 = 83, so it starts the next line at column 26, which
        // leaves the column at 33.
        if (lineStarted && column + 1 + word.size() > helpWidth) {
            result += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (lineStarted) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        lineStarted = true;
        from = to + 1;
    }
    return result;
}

std::string paragraph(const std::string& text) { return wrapped(text, 0, 0) + "\n"; }

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" (the standard stream), anything after "--" and anything not starting with '-'
        // are file names, kept in order for INPUT and OUTPUT or for -o.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "-s 60", "-s60", "--sensitivity 60" and "--sensitivity=60".
        if (argument == "-vv") {
            options.verbose = options.debug = true;
            continue;
        }
        const bool shortForm = argument[1] != '-';
        const size_t equals = shortForm ? std::string::npos : argument.find('=');
        // A short option is its first two characters and the rest is its value ("-s60" gives "-s"
        // and "60"); a long one is split at its first '=' ("--warmth=20").
        const std::string name = shortForm ? argument.substr(0, 2) : argument.substr(0, equals);
        const OptionEntry& entry = optionNamed(name);
        const std::string attached = shortForm ? argument.substr(2)
                                     : equals != std::string::npos ? argument.substr(equals + 1)
                                                                   : std::string();
        // This flag is separate from the attached text because "--preset=" gives an empty value
        // that is still attached; it goes to apply and is refused there, instead of taking the
        // next argument.
        const bool valueAttached = shortForm ? argument.size() > 2 : equals != std::string::npos;
        if (entry.value.empty()) {
            if (valueAttached)
                throw usageFailure(shortForm ? "unknown option " + argument + " (shadelift --help lists the options)"
                                             : name + " takes no value");
            entry.apply(options, {});
        } else if (valueAttached) {
            entry.apply(options, attached);
        } else {
            if (i + 1 == arguments.size())
                throw usageFailure(std::string(entry.name) + " needs a value: " + std::string(entry.name) + " " +
                                   std::string(entry.value));
            // The next argument becomes the value whatever it looks like: "-s -5" hands "-5" to
            // wholeNumber, which refuses it.
            entry.apply(options, arguments[++i]);
        }
    }
    // --help and --version skip every check below, so they work with no files and with any other
    // options.
    if (options.help || options.version) return options;
    if (options.overwrite && options.skipExisting)
        throw usageFailure("--overwrite (-y) and --skip-existing (-n) say opposite things; give one");
    // A crf or a bitrate can be given, not both.
    if (options.crf && options.bitrate) throw usageFailure("give --crf or --bitrate, not both");
    if (options.audioCodec && options.noAudio) throw usageFailure("--audio-codec and --no-audio say opposite things");
    if (options.compare && isStandardStream(*options.compare))
        throw usageFailure("--compare needs a file; the standard output is for OUTPUT");
    // Folder mode returns before the two-file checks, so a single file with -o is accepted.
    if (options.outputFolder) {
        if (files.empty()) throw usageFailure("give the images to retouch into " + *options.outputFolder);
        if (std::any_of(files.begin(), files.end(), isStandardStream) || isStandardStream(*options.outputFolder))
            throw usageFailure("- (the standard input or output) is for one INPUT OUTPUT, not for -o FOLDER");
        if (options.compare) throw usageFailure("--compare is for one INPUT OUTPUT, not for an output folder");
        if (options.startNumber) throw usageFailure("--start-number is for one sequence, not for an output folder");
        if (options.codec || options.crf || options.bitrate || options.preset || options.pixelFormat ||
            options.audioCodec)
            throw usageFailure("--codec, --crf, --bitrate, --preset, --pix-fmt and --audio-codec are for videos, "
                               "which are retouched one at a time: shadelift INPUT OUTPUT");
        // options.input and options.output stay empty in folder mode; the caller uses inputs
        // instead.
        options.inputs = files;
        return options;
    }
    // Both only affect names under the output folder, so without -o they are refused instead of
    // ignored.
    if (options.recursive || options.outputName) throw usageFailure("-r and --output-name are for -o FOLDER");
    if (files.size() != 2)
        throw usageFailure("give one INPUT and one OUTPUT file (" + std::to_string(files.size()) +
                           " given); see shadelift --help");
    options.input = files[0];
    options.output = files[1];
    // Only a lone "-" reads the standard input; "png:-" names a format, which only an output can
    // use.
    if (isStandardStream(options.input) && options.input != "-")
        throw usageFailure("the standard input is - alone: its format is told by its content, not \"" +
                           options.input + "\"");
    // There is no existing file on the standard output to leave alone.
    if (options.skipExisting && isStandardStream(options.output))
        throw usageFailure("--skip-existing (-n) is for output files; the standard output always takes the result");
    return options;
}

bool isStandardStream(const std::string& name) {
    if (name == "-") return true;
    // "png:-" passes: it ends in ":-", is at least 3 long, and "png" is letters and digits. ":-"
    // is too short, and "out/a:-" fails because '/' is neither.
    if (!name.ends_with(":-") || name.size() < 3) return false;
    return std::all_of(name.begin(), name.end() - 2, [](unsigned char c) { return std::isalnum(c); });
}

std::string helpText() {
    std::string text = "Usage: shadelift INPUT OUTPUT [options]\n"
                       "       shadelift INPUT... -o FOLDER [options]\n"
                       "\n" +
                       paragraph("Shadelift retouches portraits: it takes out small blemishes, spots darker or "
                                 "lighter than the skin around them, and keeps the face's light, the skin's "
                                 "texture and its features.") +
                       paragraph("INPUT is an image (PNG, JPEG, TIFF, OpenEXR, DPX and the other formats that "
                                 "OpenImageIO reads) or a video (what ffmpeg reads); OUTPUT is a file of the same "
                                 "kind, never INPUT. 8-bit images are retouched in 8 bits, 16-bit ones in 16 bits, "
                                 "half and float ones in float; videos in 16 bits, keeping their frame rate, "
                                 "frames, timestamps and audio.") +
                       paragraph("INPUT - reads the standard input; OUTPUT - writes the standard output in "
                                 "INPUT's format, and FORMAT:- (png:-, jpg:-, mkv:-) in FORMAT. The result goes "
                                 "out only once complete: a run that fails writes nothing there.") +
                       paragraph("A name with a frame number, f_%04d.exr (%d unpadded), is an image sequence: "
                                 "INPUT f_%04d.exr retouches f_0001.exr, f_0002.exr and on, from the lowest "
                                 "number found to the highest, and OUTPUT out/f_%04d.exr writes each frame under "
                                 "its number; a number missing between them is an error.") +
                       paragraph("With -o FOLDER, every INPUT image and the images in every INPUT folder are "
                                 "retouched into FOLDER (made when missing) under their own names, one after the "
                                 "other; videos go one at a time.") +
                       "\n"
                       "Options:\n";
    for (const OptionEntry& entry : optionTable()) {
        std::string left = "  " + (entry.shortName.empty() ? "" : std::string(entry.shortName) + ", ") +
                           std::string(entry.name) + (entry.value.empty() ? "" : " " + std::string(entry.value));
        // The left column is padded to at least helpIndent and always gets two spaces after it: "
        // --png-compression N" (21) grows to 26, while "  -o, --output-folder FOLDER" (28) grows
        // to 30 and pushes its description to start there.
        left.resize(std::max<size_t>(left.size() + 2, helpIndent), ' ');
        // The placeholder becomes this machine's own limit, as largestFrameMegapixels reports it,
        // so the help shows the same default that would apply.
        const std::string help = replaced(std::string(entry.help), "MEMORY_LIMIT",
                                          formatMegapixels(largestFrameMegapixels()) + " megapixels here");
        text += left + wrapped(help, left.size(), helpIndent) + "\n";
    }
    text += "\n" +
            paragraph("The output is written to a temporary file beside OUTPUT and takes its name only when "
                      "complete.") +
            paragraph("PNG files are written at zlib's fastest level (--png-compression 1), with one row filter "
                      "(Average); from level 2 libpng chooses a filter per row, and --png-compression 9 makes the "
                      "smallest files, with the same pixels.") +
            paragraph("Videos are encoded with libx264 at --crf 16 (libvpx-vp9 at --crf 15 for .webm), which "
                      "looks the same as the input. Put -- before file names that begin with '-'.") +
            paragraph("The diagnostic lines of the plug-in, its backend and the libraries go to shadelift.log in "
                      "the temporary folder ($TEMP, else $TMP, else the system's): the last run's; a run that starts "
                      "while another is logging there writes shadelift-2.log, shadelift-3.log and on.") +
            paragraph("Exit status: 0 done, 1 failed (with -o: any file failed), 2 bad options, 130 interrupted "
                      "(129 when the terminal closed, 141 when the reader of its output went away, 143 when asked "
                      "to terminate).") +
            "\n"
            "Examples:\n"
            "  shadelift portrait.jpg retouched.jpg -s 60 --compare compare.png\n"
            "  shadelift shoot/ -o retouched/\n"
            "  cat portrait.png | shadelift - png:- > retouched.png\n";
    return text;
}

// Built from string literals joined at compile time, so SHADELIFT_VERSION has to be defined as a
// string literal when this file is compiled.
std::string versionText() { return "shadelift " SHADELIFT_VERSION " (OpenImageIO " OIIO_VERSION_STRING ")\n"; }

}  // namespace shadelift::cli
