/*
 * Makes a SharedImage whose new buffer is freed by its last owner; short memory leaves the empty
 * record.
 */
#include "BackendImages.h"

namespace synaplex {

SharedImage SharedImage::allocate(int32_t width, int32_t height, int32_t channels) {
    SharedImage shared;
    float* samples = image::allocateSamples<float>(width, height, channels);
    if (!samples) return shared;
    shared.owner.reset(samples);
    shared.record = {width, height, channels, samples};
    return shared;
}

}  // namespace synaplex
