#pragma once
// OpenImageIO's description of an image: size, channels, sample format and
// attributes. The command and its tests read it only through these.

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

inline const OIIO::ImageSpec& imageHeader(const OIIO::ImageBuf& image) { return image.spec(); }

// The header of a file's first image at full resolution.
inline OIIO::ImageSpec imageHeader(OIIO::ImageInput& file) { return file.spec(0, 0); }
