#pragma once
// The quality at which a JPEG file was written, read back from its
// quantisation tables, so that a retouched photograph keeps the size and the
// look of the one it came from.

#include <optional>
#include <string>

namespace shadelift::cli {

// The quality, 1 to 100, whose scaling of the standard luminance table (as
// libjpeg, and most writers after it, scale it) comes nearest the file's first
// table; none when the file holds no table before its image data.
std::optional<int> jpegQuality(const std::string& path);

}  // namespace shadelift::cli
