// loadModelEx on arbitrary network bytes (seeds: the small test networks).
// A network that loads is run once on a small image, so that whatever shapes
// and types it declares reach the runner's handling of its output.

#include <vector>

#include "SynaplexApi.h"

namespace {

// One context for the run, made before the first input: ONNX Runtime's own
// one-time allocations then do not count against an input.
SynaplexHandle ctx = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ctx = createContext(0, "segmentationShadelift");
    return ctx ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes in a buffer of their own size, so that any read past them is caught.
    const std::vector<uint8_t> network(data, data + size);
    const int32_t outputLayout = size > 0 ? data[size - 1] % 3 : 1;
    if (loadModelEx(ctx, network.data(), static_cast<int32_t>(network.size()), "", "", 1, outputLayout)) {
        // The tile of the 64-pixel test networks, over a frame of two tiles.
        std::vector<float> image(96 * 64 * 3, 0.5f);
        const ImageRecord record{96, 64, 3, image.data()};
        predictByTilesImageFloat(ctx, record, 64, 48, 1, nullptr, nullptr);
        deallocateImage(ctx);
    }
    char text[2048];
    getErrorText(ctx, text, sizeof text);
    deallocateModel(ctx);
    return 0;
}
