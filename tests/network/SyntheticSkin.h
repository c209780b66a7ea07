#pragma once
// Synthetic skin: plain patches, textured skin under soft lighting, skin against a surround.

#include "TestImage.h"

namespace shadelift::test {

struct Colour {
    float r, g, b;
};

Image uniformImage(int width, int height, Colour colour);

// A colour with the pores and mottling of skin from a fixed seed, under lighting that
// varies by a few percent across the image.
Image texturedPatch(int width, int height, Colour colour, unsigned seed);

// A plain disc of skin centred in a square of the surround, its rim anti-aliased.
Image skinDisc(int size, double radius, Colour skin, Colour surround);

}  // namespace shadelift::test
