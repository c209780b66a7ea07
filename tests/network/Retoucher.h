#pragma once
// The reference network run by the real backend, and the tone blend after it.

#include "BackendFixture.h"
#include "TestImage.h"

namespace shadelift::test {

class Retoucher {
public:
    Retoucher();

    // The correction map of an RGB image, tiled as the engine tiles frames. The backend
    // takes the samples by a non-const pointer but leaves them unchanged.
    Image correction(Image& rgb, int downscale = 1);
    // The image after the network and the tone blend at Warmth 0.
    Image retouch(Image& rgb, float sensitivity, int downscale = 1);

private:
    BackendContext context_;
};

}  // namespace shadelift::test
