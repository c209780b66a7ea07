#pragma once
// How large a frame the command takes on: a frame whose buffers would not fit
// in this machine's memory is refused from its header, before a pixel is read.

#include <optional>
#include <string>

namespace shadelift::cli {

// The largest frame, in millions of pixels, that this machine's memory holds.
double largestFrameMegapixels();

// Throws CommandFailure, naming `path` and its size, for a frame of more
// pixels than `maxMegapixels` allows (else than largestFrameMegapixels()).
void checkFrameFits(const std::string& path, int width, int height, std::optional<double> maxMegapixels);

// Three significant digits: "12.3", "900", "0.0031".
std::string formatMegapixels(double megapixels);

}  // namespace shadelift::cli
