// JPEG pictures through libjpeg-turbo: grey pictures become 8 bits with a grey palette; YCbCr,
// RGB and CMYK pictures (Adobe's inverted CMYK included) become 24 bits.
#pragma once

#include "raster/decode_common.h"

#include <cstdint>
#include <span>

namespace rastrel {

// Whether the bytes start with a JPEG start-of-image marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> file);

// The size, decoded depth and the JFIF density (none without a JFIF marker or with density unit
// 0, which gives an aspect ratio only). Throws Error.
PictureInfo ReadJpegInfo(std::span<const std::uint8_t> file);

// Throws Error with libjpeg's text for a file it cannot read. Data that ends early or is
// damaged inside the compressed pixels fails too, although libjpeg itself only warns of it.
DecodedImage DecodeJpeg(std::span<const std::uint8_t> file);

} // namespace rastrel
