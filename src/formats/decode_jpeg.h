// JPEG pictures through libjpeg-turbo: grey pictures become 8 bits with a grey palette; YCbCr,
// RGB and CMYK pictures (Adobe's inverted CMYK included) become 24 bits.
#pragma once

#include "formats/decode_common.h"

#include <cstdint>
#include <optional>
#include <span>

namespace rastrel {

// Whether the bytes start with a JPEG start-of-image marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> file);

// The size, decoded depth and the JFIF density (none without a JFIF marker or with density unit
// 0, which gives an aspect ratio only), read through libjpeg as far as the first scan. Throws
// Error.
PictureInfo ReadJpegInfo(ByteSource& source);

// Reads the file through libjpeg one row at a time and hands each row to the sink; libjpeg
// holds a row of blocks, or the coefficients of the whole picture when the file has several
// scans (progressive files). Throws Error with libjpeg's text for a file it cannot read. Data
// that ends early or is damaged inside the compressed pixels fails too, although libjpeg itself
// only warns of it.
std::optional<Resolution> ReadJpegRows(ByteSource& source, RowSink& sink);

} // namespace rastrel
