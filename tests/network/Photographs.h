#pragma once
// The bundled photographs, placed into video frames as 8-bit footage.

#include <random>
#include <string>

#include "TestImage.h"

namespace shadelift::test {

// A photograph converted at build time: "width height channels\n", then 8-bit RGB.
Image readPhotograph(const std::string& name);

// A photograph scaled bilinearly and centred in a black frame, or moved from the centre
// by (shiftX, shiftY); the photograph covers [left, left + placedWidth) x [top, top + placedHeight).
struct Frame {
    Image image;
    double scale;
    int placedWidth, placedHeight;
    int left, top;

    Frame(const Image& photograph, double scale, int width, int height, int shiftX = 0, int shiftY = 0);
    // Frame coordinates of a point given in the photograph's pixels.
    double x(double photoX) const { return left + (photoX + 0.5) * scale - 0.5; }
    double y(double photoY) const { return top + (photoY + 0.5) * scale - 0.5; }
};

// A photograph moving in video frames as a filmed portrait does: drifting
// (0.37, 0.23) px and growing 0.12 % a frame, with fresh camera noise (sigma
// 0.006) in every frame, as 8-bit footage. In frame 0 it lies at `scale`
// with its corner at (left, top).
class MovingPortrait {
public:
    MovingPortrait(const std::string& photograph, int width, int height, double scale, double left, double top,
                   unsigned seed);
    Image frame(int k);
    // Frame coordinates, in frame `to`, of the photograph's point that lies at (x, y) in frame `from`.
    void carry(int from, int to, double& x, double& y) const;

private:
    double scale(int k) const;
    double left(int k) const;
    double top(int k) const;

    Image photograph_;
    int width_, height_;
    double scale_, left_, top_;
    std::mt19937 random_;
    std::normal_distribution<float> noise_{0.0f, 0.006f};
};

// Rounds every sample to the nearest of 256 levels in [0, 1].
void quantiseToEightBits(Image& image);

}  // namespace shadelift::test
