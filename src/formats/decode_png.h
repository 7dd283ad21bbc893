// PNG pictures through libpng: grey at 1, 2, 4, 8 and 16 bits, palette, RGB, with alpha or a
// transparent colour laid over white, interlaced or not. One-bit pictures stay at 1 bit, grey
// and palette pictures keep a palette, colour becomes 24 bits.
#pragma once

#include "formats/decode_common.h"

#include <cstdint>
#include <optional>
#include <span>

namespace rastrel {

// Whether the bytes start with the PNG signature.
bool LooksLikePng(std::span<const std::uint8_t> file);

// The size, decoded depth and the resolution of the pHYs chunk (in pixels per metre; none when
// the chunk is missing or gives an aspect ratio only), read through libpng as far as the first
// image data. Throws Error.
PictureInfo ReadPngInfo(ByteSource& source);

// Reads the file through libpng one row at a time and hands each row to the sink. A plain file
// holds one row; an interlaced one holds its even rows until the last pass, which brings the odd
// rows whole. Throws Error with libpng's text for a file it cannot read, truncated files included.
std::optional<Resolution> ReadPngRows(ByteSource& source, RowSink& sink);

} // namespace rastrel
