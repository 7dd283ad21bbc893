// Writing a 24-bit raster as a PNG file's bytes: 8-bit RGB, not interlaced, no resolution chunk.
#pragma once

#include "raster/raster_image.h"

#include <cstdint>
#include <vector>

namespace rastrel {

// The PNG bytes of `rgb24`, which must be uncompressed at 24 bits per pixel and at least 1 x 1.
// Throws Error for any other raster and with libpng's text when it fails.
std::vector<std::uint8_t> EncodePng(const RasterImage& rgb24);

} // namespace rastrel
