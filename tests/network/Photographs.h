#pragma once
// The bundled photographs, placed into video frames as 8-bit footage.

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

// Rounds every sample to the nearest of 256 levels in [0, 1].
void quantiseToEightBits(Image& image);

}  // namespace shadelift::test
