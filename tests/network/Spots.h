#pragma once
// Gaussian spots of darker or brighter skin, and how much of them survives.

#include <vector>

#include "TestImage.h"

namespace shadelift::test {

struct Spot {
    double x, y;
    double radius;  // the Gaussian's standard deviation, in pixels
    double depth;   // the change of luma at the centre; negative is a darker spot
};

// Scales each pixel's RGB so that its luma changes by depth x the spot's profile; hue stays.
void addSpot(Image& rgb, const Spot& spot);

// The spot's contrast after retouching over its contrast before, both taken as the
// projection onto the spot's profile of the luma that the spot adds to the plain image:
// 1 untouched, 0 gone, negative inverted.
double remainingContrast(const Spot& spot, const Image& plainBefore, const Image& spottedBefore,
                         const Image& plainAfter, const Image& spottedAfter);

}  // namespace shadelift::test
