/*
 * Estimates the quality a JPEG was written at. The whole file is read, and its first id-0
 * quantisation table is found by walking the marker segments before the scan. Each quality from 1
 * to 100 is then scored by the summed difference between that table and the standard luminance
 * table as libjpeg scales it.
 */
#include "JpegQuality.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace shadelift::cli {

namespace {

// The JPEG standard's luminance table (Annex K), in zigzag order as files store it.
constexpr std::array<int, 64> standardLuminance{
    16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40, 26, 24, 22, 22, 24, 49,
    35, 37, 29, 40, 58, 51, 61, 60, 57, 51, 56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56,
    80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

// The first quantisation table (of id 0) among the segments before the image data.
std::optional<std::array<int, 64>> luminanceTable(const std::vector<uint8_t>& bytes) {
    size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // the image data, or the end
        // The big-endian length counts its own two bytes but not the marker, so the next segment
        // starts at at + 2 + length; a length under 2 or one that runs past the file ends the
        // walk.
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        const size_t end = at + 2 + length;
        if (length < 2 || end > bytes.size()) break;
        for (size_t table = at + 4; marker == 0xDB && table < end;) {
            // One DQT segment may hold several tables: the high nibble marks 16-bit entries (128
            // bytes), and the low nibble gives the id.
            const bool wide = bytes[table] >> 4 != 0;
            const int id = bytes[table] & 0x0F;
            const size_t size = wide ? 128 : 64;
            if (table + 1 + size > end) break;
            if (id == 0) {
                std::array<int, 64> values{};
                for (size_t i = 0; i < 64; ++i)
                    values[i] = wide ? bytes[table + 1 + 2 * i] << 8 | bytes[table + 2 + 2 * i] : bytes[table + 1 + i];
                return values;
            }
            table += 1 + size;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> jpegQuality(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    const auto table = luminanceTable(bytes);
    if (!table) return std::nullopt;
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int quality = 1; quality <= 100; ++quality) {
        // libjpeg's jpeg_quality_scaling and jpeg_add_quant_table, with baseline values.
        const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        long distance = 0;
        for (size_t i = 0; i < 64; ++i) {
            const long value = std::clamp((standardLuminance[i] * scale + 50) / 100, 1L, 255L);
            distance += std::labs(value - (*table)[i]);
        }
        // The strict comparison keeps the lowest quality among ties.
        if (distance < bestDistance) {
            best = quality;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace shadelift::cli
