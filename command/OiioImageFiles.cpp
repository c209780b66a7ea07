// The image module: ImageFiles through OpenImageIO.

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>

#include "CommandFailure.h"
#include "ImageFiles.h"
#include "ImageHeader.h"
#include "JpegQuality.h"
#include "platform/Export.h"

namespace shadelift::cli {

struct ImageContent {
    OIIO::ImageBuf pixels;
    std::optional<int> jpegQuality;  // of a JPEG file, as written
};

namespace {

// The name of OpenImageIO's reader of movies, which are videos here.
constexpr std::string_view movieReader = "FFmpeg movie";
// libpng's PNG_FILTER_AVG: each row coded against the mean of its left and upper neighbours.
constexpr int pngFilterAverage = 0x40;
// The comparison's labels: fontconfig's name of fonts-dejavu-core's sans.
constexpr const char* labelFont = "DejaVuSans";

OIIO::ImageSpec readConfiguration() {
    OIIO::ImageSpec configuration;
    // Colour as the file holds it: no multiplying by alpha on the way in, none to undo on the way out.
    configuration.attribute("oiio:UnassociatedAlpha", 1);
    return configuration;
}

std::string firstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "for no reason that OpenImageIO gives" : line;
}

SampleType pathSampleType(OIIO::TypeDesc format) {
    if (format == OIIO::TypeDesc::UINT8) return SampleType::uint8;
    if (format == OIIO::TypeDesc::UINT16) return SampleType::uint16;
    return SampleType::float32;
}

OIIO::TypeDesc typeDesc(SampleType type) {
    switch (type) {
        case SampleType::uint8: return OIIO::TypeDesc::UINT8;
        case SampleType::uint16: return OIIO::TypeDesc::UINT16;
        case SampleType::float32: return OIIO::TypeDesc::FLOAT;
    }
    return OIIO::TypeDesc::UNKNOWN;
}

OIIO::TypeDesc typeDesc(BitDepth depth) {
    switch (depth) {
        case BitDepth::eight: return OIIO::TypeDesc::UINT8;
        case BitDepth::sixteen: return OIIO::TypeDesc::UINT16;
        case BitDepth::half: return OIIO::TypeDesc::HALF;
        case BitDepth::floating: return OIIO::TypeDesc::FLOAT;
    }
    return OIIO::TypeDesc::UNKNOWN;
}

// The channels that become red, green, blue and alpha (-1: none).
std::array<int, 4> rgbaChannels(const OIIO::ImageSpec& layout, const std::string& path) {
    const int alpha = layout.alpha_channel;
    if (layout.nchannels >= 3 && (alpha < 0 || alpha >= 3)) return {0, 1, 2, alpha};
    if (layout.nchannels - (alpha >= 0 ? 1 : 0) == 1) {
        const int grey = alpha == 0 ? 1 : 0;
        return {grey, grey, grey, alpha};
    }
    std::string names;
    for (const std::string& name : layout.channelnames) names += (names.empty() ? "" : ", ") + name;
    throw fileFailure(path, "has no channels that shadelift takes as colour (" + names + ")");
}

template <typename Sample>
void fillAlpha(Frame& frame, Sample opaque) {
    Sample* pixel = frame.samples<Sample>();
    for (size_t i = 0; i < frame.pixelCount(); ++i, pixel += Frame::channels) pixel[3] = opaque;
}

// The file's red, green, blue and alpha channels (`channels`; alpha -1 when the
// file has none, and then opaque) into the frame, straight from the file's
// pixels: a run of channels in order takes one strided copy.
bool copyColour(const OIIO::ImageBuf& file, const std::array<int, 4>& channels, Frame& frame) {
    const size_t sample = sampleBytes(frame.type);
    const auto copy = [&](int first, int count, int into) {
        OIIO::ROI roi = file.roi();
        roi.chbegin = first;
        roi.chend = first + count;
        return file.get_pixels(roi, typeDesc(frame.type), frame.bytes.data() + into * sample,
                               static_cast<OIIO::stride_t>(Frame::channels * sample));
    };
    const bool colourInOrder = channels[0] == 0 && channels[1] == 1 && channels[2] == 2;
    const bool colourCopied = colourInOrder ? copy(0, 3, 0)
                                            : copy(channels[0], 1, 0) && copy(channels[1], 1, 1) &&
                                                  copy(channels[2], 1, 2);
    if (!colourCopied) return false;
    if (channels[3] >= 0) return copy(channels[3], 1, 3);
    switch (frame.type) {
        case SampleType::uint8: fillAlpha<uint8_t>(frame, 255); break;
        case SampleType::uint16: fillAlpha<uint16_t>(frame, 65535); break;
        case SampleType::float32: fillAlpha<float>(frame, 1.0f); break;
    }
    return true;
}

// Writes the colour of `frame` into `roi` of `picture`.
bool setColour(OIIO::ImageBuf& picture, OIIO::ROI roi, const Frame& frame) {
    roi.chbegin = 0;
    roi.chend = 3;
    return picture.set_pixels(roi, typeDesc(frame.type), frame.bytes.data(),
                              static_cast<OIIO::stride_t>(Frame::channels * sampleBytes(frame.type)));
}

// `jpegQuality`: the input's, for a JPEG output without a quality of its own.
void writeFile(OIIO::ImageBuf& picture, OIIO::TypeDesc format, const ImageWriting& writing,
               std::optional<int> jpegQuality, const std::string& path, const std::string& target) {
    // The writer that the file's name chooses, as the write below chooses it.
    const auto output = OIIO::ImageOutput::create(path);
    const std::string_view writer = output ? output->format_name() : "";
    if (writer == "png") {
        picture.specmod().attribute("png:compressionLevel", writing.pngCompression);
        // At the fast levels one filter for every row: libpng's choice per row
        // takes as long again as the compression and saves about 1 % of the file.
        if (writing.pngCompression <= defaultPngCompression)
            picture.specmod().attribute("png:filter", pngFilterAverage);
    }
    if (writer == "jpeg") {
        const int quality = writing.quality.value_or(jpegQuality.value_or(defaultJpegQuality));
        picture.specmod().attribute("Compression", "jpeg:" + std::to_string(quality));
    }
    if (!picture.write(path, format))
        throw fileFailure(target, "cannot be written (" + firstLine(picture.geterror()) + ")");
}

class OiioImageFiles final : public ImageFiles {
public:
    ImageProbe probe(const std::string& path) override {
        const OIIO::ImageSpec configuration = readConfiguration();
        const auto input = OIIO::ImageInput::open(path, &configuration);
        if (!input) return {firstLine(OIIO::geterror())};
        if (input->format_name() == movieReader) return {"a movie"};
        const OIIO::ImageSpec header = imageHeader(*input);
        return {{}, header.width, header.height};
    }

    Image read(const std::string& path) override {
        const OIIO::ImageSpec configuration = readConfiguration();
        const auto input = OIIO::ImageInput::open(path, &configuration);
        if (!input) throw fileFailure(path, "cannot be read as an image (" + firstLine(OIIO::geterror()) + ")");
        if (input->seek_subimage(1, 0))
            throw fileFailure(path, "holds several images; shadelift retouches files of one image");
        input->geterror();  // what the look for a second image left, so that only the reading's errors remain
        OIIO::ImageSpec layout = imageHeader(*input);
        if (layout.deep) throw fileFailure(path, "holds deep data, which shadelift does not retouch");
        layout.channelformats.clear();
        OIIO::ImageBuf file(layout, OIIO::InitializePixels::No);
        // A TIFF whose strips are cut short reads "successfully", the missing rows zero, with errors logged.
        if (!input->read_image(0, 0, 0, layout.nchannels, layout.format, file.localpixels()) || input->has_error())
            throw fileFailure(path, "is damaged (" + firstLine(input->geterror()) + ")");

        const std::array<int, 4> channels = rgbaChannels(layout, path);
        Frame frame(layout.width, layout.height, pathSampleType(layout.format));
        if (!copyColour(file, channels, frame))
            throw fileFailure(path, "cannot be read as an image (" + firstLine(file.geterror()) + ")");
        const std::optional<int> quality =
            std::string_view(input->format_name()) == "jpeg" ? jpegQuality(path) : std::nullopt;
        return {std::make_shared<const ImageContent>(ImageContent{std::move(file), quality}), std::move(frame),
                channels[0] == channels[1]};
    }

    std::string unwritableBecause(const std::string& path) override {
        return OIIO::ImageOutput::create(path) ? std::string() : firstLine(OIIO::geterror());
    }

    void write(const Image& image, const Frame& colour, const ImageWriting& writing, const std::string& path,
               const std::string& target) override {
        OIIO::ImageBuf output;
        if (image.grey) {
            const int alpha = imageHeader(image.file->pixels).alpha_channel;
            const int grey = alpha == 0 ? 1 : 0;
            output = OIIO::ImageBufAlgo::channels(image.file->pixels, alpha >= 0 ? 4 : 3, {grey, grey, grey, alpha}, {},
                                                  {"R", "G", "B", "A"});
            output.specmod().alpha_channel = alpha >= 0 ? 3 : -1;
        } else {
            output.copy(image.file->pixels);
        }
        if (!setColour(output, output.roi(), colour))
            throw fileFailure(target, "cannot be written (" + firstLine(output.geterror()) + ")");
        OIIO::TypeDesc format = imageHeader(image.file->pixels).format;
        if (writing.bitDepth) {
            format = typeDesc(*writing.bitDepth);
            // The file's own bit count no longer applies.
            output.specmod().erase_attribute("oiio:BitsPerSample");
        }
        writeFile(output, format, writing, image.file->jpegQuality, path, target);
    }

    void writeSideBySide(const std::array<Panel, 3>& panels, const std::string& path,
                         const std::string& target) override {
        const Frame& first = panels[0].frame;
        const OIIO::TypeDesc format = typeDesc(first.type);
        // A band above the pictures for their labels, in proportion to them, readable on small ones.
        const int band = std::clamp(first.height / 12, 16, 64);
        OIIO::ImageBuf picture(OIIO::ImageSpec(first.width * 3, band + first.height, 3, format));
        const float bandGrey[] = {0.12f, 0.12f, 0.12f}, labelGrey[] = {0.9f, 0.9f, 0.9f};
        OIIO::ImageBufAlgo::fill(picture, bandGrey, OIIO::ROI(0, first.width * 3, 0, band));
        int x = 0;
        for (const Panel& panel : panels) {
            setColour(picture, OIIO::ROI(x, x + panel.frame.width, band, band + panel.frame.height), panel.frame);
            // Without the font (not installed), the band stays plain: the pictures are the comparison.
            OIIO::ImageBufAlgo::render_text(picture, x + band / 3, band * 3 / 4, panel.label, band * 2 / 3, labelFont,
                                            labelGrey);
            picture.geterror();
            x += panel.frame.width;
        }
        writeFile(picture, format, ImageWriting{}, std::nullopt, path, target);
    }
};

}  // namespace

}  // namespace shadelift::cli

PLATFORM_EXPORT shadelift::cli::ImageFiles* shadeliftImageFiles() {
    static shadelift::cli::OiioImageFiles files;
    return &files;
}
