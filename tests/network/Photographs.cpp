/*
 * Loads the bundled 8-bit RGB photographs as float samples in [0, 1] and resamples them bilinearly
 * into video-sized frames. Frame scales and places the photograph once, with the same pixel-centre
 * mapping that its x() and y() invert. MovingPortrait recomputes scale and corner from the frame
 * index k, adds Gaussian noise drawn from its own generator, and rounds each frame to 8 bits.
 * Because every call to frame() advances that generator, the noise a given k receives depends on
 * which frames were asked for before it. carry maps a point between frames through the
 * photograph's coordinates.
 */
#include "Photographs.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace shadelift::test {

Image readPhotograph(const std::string& name) {
    // The folder comes from a build-time macro, so the test finds the converted photographs
    // wherever it runs.
    const std::string path = std::string(SHADELIFT_PHOTOGRAPHS_DIR) + "/" + name + ".rgb";
    std::ifstream in(path, std::ios::binary);
    int width = 0, height = 0, channels = 0;
    // The header must be three integers with 3 channels, followed by exactly one newline byte,
    // because the samples start at the very next byte.
    if (!(in >> width >> height >> channels) || channels != 3 || in.get() != '\n')
        throw std::runtime_error("cannot read photograph " + path);
    Image image(width, height, 3);
    // Bytes are read in the order Image stores them, row by row with R, G, B interleaved per
    // pixel, width × height × 3 in all.
    for (float& sample : image.samples) {
        const int byte = in.get();
        if (byte == std::char_traits<char>::eof()) throw std::runtime_error("truncated photograph " + path);
        // Byte 255 becomes 1.0 and byte 128 becomes about 0.502.
        sample = static_cast<float>(byte) / 255.0f;
    }
    return image;
}

// The placed size is rounded: a 512-px-wide photograph at scale 2.1 covers 1075 px, and in a
// 1920-px frame integer division puts its left edge at (1920 − 1075) / 2 = 422.
Frame::Frame(const Image& photograph, double scale, int width, int height, int shiftX, int shiftY)
    : image(width, height, 3),
      scale(scale),
      placedWidth(static_cast<int>(std::lround(photograph.width * scale))),
      placedHeight(static_cast<int>(std::lround(photograph.height * scale))),
      left((width - placedWidth) / 2 + shiftX),
      top((height - placedHeight) / 2 + shiftY) {
    // Only rows and columns inside both the placed rectangle and the frame are written, so
    // everything else stays black.
    for (int y = std::max(top, 0); y < std::min(top + placedHeight, height); ++y) {
        // The pixel centre is mapped back into the photograph and clamped to its range, so the
        // outermost half pixel repeats the edge row.
        const double sy = std::clamp((y - top + 0.5) / scale - 0.5, 0.0, photograph.height - 1.0);
        // Capping y0 at height − 2 keeps y0 + 1 inside; at the last row sy − y0 becomes 1, which
        // selects that row alone.
        const int y0 = std::min(static_cast<int>(sy), photograph.height - 2);
        const double fy = sy - y0;
        for (int x = std::max(left, 0); x < std::min(left + placedWidth, width); ++x) {
            const double sx = std::clamp((x - left + 0.5) / scale - 0.5, 0.0, photograph.width - 1.0);
            const int x0 = std::min(static_cast<int>(sx), photograph.width - 2);
            const double fx = sx - x0;
            for (int c = 0; c < 3; ++c)
                image.at(x, y, c) = static_cast<float>(
                    (1 - fy) * ((1 - fx) * photograph.at(x0, y0, c) + fx * photograph.at(x0 + 1, y0, c)) +
                    fy * ((1 - fx) * photograph.at(x0, y0 + 1, c) + fx * photograph.at(x0 + 1, y0 + 1, c)));
        }
    }
}

MovingPortrait::MovingPortrait(const std::string& photograph, int width, int height, double scale, double left,
                               double top, unsigned seed)
    : photograph_(readPhotograph(photograph)),
      width_(width),
      height_(height),
      scale_(scale),
      left_(left),
      top_(top),
      random_(seed) {}

// The growth compounds, so by frame 100 the scale is about 1.127 times its frame-0 value.
double MovingPortrait::scale(int k) const { return scale_ * std::pow(1.0012, k); }
double MovingPortrait::left(int k) const { return left_ + 0.37 * k; }
double MovingPortrait::top(int k) const { return top_ + 0.23 * k; }

// Both frames' mappings agree with frame(), so carry(k, k) leaves the point unchanged.
void MovingPortrait::carry(int from, int to, double& x, double& y) const {
    const double photoX = (x + 0.5 - left(from)) / scale(from), photoY = (y + 0.5 - top(from)) / scale(from);
    x = left(to) + photoX * scale(to) - 0.5;
    y = top(to) + photoY * scale(to) - 0.5;
}

Image MovingPortrait::frame(int k) {
    Image moved(width_, height_, 3);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const double sx = (x + 0.5 - left(k)) / scale(k) - 0.5, sy = (y + 0.5 - top(k)) / scale(k) - 0.5;
            // Pixels whose sample would need a neighbour beyond the last row or column stay black:
            // unlike Frame, nothing is clamped here.
            if (sx < 0 || sy < 0 || sx >= photograph_.width - 1 || sy >= photograph_.height - 1) continue;
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
            // Each channel of each pixel receives its own noise draw.
            for (int c = 0; c < 3; ++c)
                moved.at(x, y, c) =
                    (1 - fy) * ((1 - fx) * photograph_.at(x0, y0, c) + fx * photograph_.at(x0 + 1, y0, c)) +
                    fy * ((1 - fx) * photograph_.at(x0, y0 + 1, c) + fx * photograph_.at(x0 + 1, y0 + 1, c)) +
                    noise_(random_);
        }
    // Rounding after the noise keeps the noise in the 8-bit footage.
    quantiseToEightBits(moved);
    return moved;
}

void quantiseToEightBits(Image& image) {
    // Clamping first keeps noisy samples in range: 0.5 gives 127.5, which rounds to 128, that is
    // 0.50196.
    for (float& sample : image.samples) sample = std::round(std::clamp(sample, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

}  // namespace shadelift::test
