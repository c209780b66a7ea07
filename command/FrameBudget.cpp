#include "FrameBudget.h"

#include <cstdio>

#include "CommandFailure.h"
#include "platform/SystemMemory.h"

namespace shadelift::cli {

namespace {

// What one pixel costs on its way through the command, the host's worlds, the
// engine's images and the backend's working images: measured at 77 bytes for
// 8-bit and 95 for 16-bit images, with room for float files and for videos'
// frames in flight.
constexpr double bytesPerPixel = 128;

std::string gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f GB", bytes / 1e9);
    return text;
}

}  // namespace

double largestFrameMegapixels() { return static_cast<double>(platform::physicalMemoryBytes()) / bytesPerPixel / 1e6; }

std::string formatMegapixels(double megapixels) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", megapixels);
    return text;
}

void checkFrameFits(const std::string& path, int width, int height, std::optional<double> maxMegapixels) {
    const double megapixels = double(width) * double(height) / 1e6;
    const std::string size = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
                             formatMegapixels(megapixels) + " megapixels)";
    if (maxMegapixels) {
        if (megapixels > *maxMegapixels)
            throw fileFailure(path, size + ", more than --max-megapixels " + formatMegapixels(*maxMegapixels));
        return;
    }
    if (megapixels > largestFrameMegapixels())
        throw fileFailure(path, size + "; retouching it takes about " + gigabytes(megapixels * 1e6 * bytesPerPixel) +
                                    " of memory, more than this machine's " +
                                    gigabytes(double(platform::physicalMemoryBytes())) +
                                    " (--max-megapixels lifts the limit)");
}

}  // namespace shadelift::cli
