#include "FaceAnchors.h"

#include <algorithm>
#include <cmath>

namespace shadelift {

namespace {

// The detector's anchor layers: strides 16, 32, 32, 32 on its 256-pixel
// input, one anchor per layer with an interpolated one on the first, so that
// layers of one stride share their grid (2 anchors per cell at stride 16, 6 at
// stride 32). With fixed anchor sizes only the centres count.
struct AnchorGrid {
    int32_t cells;
    int32_t anchorsPerCell;
};
constexpr AnchorGrid anchorGrids[] = {{16, 2}, {8, 6}};

std::vector<Point> makeAnchors() {
    std::vector<Point> anchors;
    for (const AnchorGrid& grid : anchorGrids)
        for (int32_t y = 0; y < grid.cells; ++y)
            for (int32_t x = 0; x < grid.cells; ++x)
                for (int32_t k = 0; k < grid.anchorsPerCell; ++k)
                    anchors.push_back({(static_cast<float>(x) + 0.5f) / static_cast<float>(grid.cells),
                                       (static_cast<float>(y) + 0.5f) / static_cast<float>(grid.cells)});
    return anchors;
}

// Logits beyond this are certain either way; the bound keeps exp finite.
constexpr float logitBound = 100.0f;

}  // namespace

const std::vector<Point>& detectorAnchors() {
    static const std::vector<Point> anchors = makeAnchors();
    return anchors;
}

std::vector<Face> decodeDetections(const float* values, float minimumScore) {
    const std::vector<Point>& anchors = detectorAnchors();
    const float scale = 1.0f / static_cast<float>(detectorInputSide);
    std::vector<Face> faces;
    for (size_t i = 0; i < anchors.size(); ++i) {
        const float* v = values + i * detectorValuesPerAnchor;
        const float logit = std::clamp(v[0], -logitBound, logitBound);
        // NaN fails every comparison and is no face.
        const float score = 1.0f / (1.0f + std::exp(-logit));
        if (!(score >= minimumScore)) continue;
        const float* r = v + 1;
        Face face;
        face.score = score;
        face.centre = {anchors[i].x + r[0] * scale, anchors[i].y + r[1] * scale};
        face.width = r[2] * scale;
        face.height = r[3] * scale;
        for (int32_t k = 0; k < keypointCount; ++k)
            face.keypoints[k] = {anchors[i].x + r[4 + 2 * k] * scale, anchors[i].y + r[5 + 2 * k] * scale};
        if (face.width > 0.0f && face.height > 0.0f) faces.push_back(face);
    }
    return faces;
}

}  // namespace shadelift
