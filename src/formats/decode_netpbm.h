// Netpbm pictures, plain and raw: bitmaps (P1, P4) at 1 bit per pixel with black at index 1,
// grey maps (P2, P5) at 8 bits with a grey palette, pixel maps (P3, P6) at 24 bits. Samples
// above 255 are scaled to 8 bits. Only the first picture of a file is read; no resolution.
#pragma once

#include "formats/decode_common.h"

#include <cstdint>
#include <optional>
#include <span>

namespace rastrel {

// Whether the bytes start with one of the magic numbers P1 to P6.
bool LooksLikeNetpbm(std::span<const std::uint8_t> file);

// The size and decoded depth from the header, which is all that is read. Throws Error.
PictureInfo ReadNetpbmInfo(ByteSource& source);

// Reads the picture row by row, each row handed to the sink as it is read: raw rows that already
// have the raster's layout (bitmaps, and grey maps of maximum value 255) straight from the
// reader's window, the others converted one row at a time, the plain formats parsed as a stream.
// Throws Error for a malformed header, a sample above the maximum value, or pixels that end
// before the picture is complete.
std::optional<Resolution> ReadNetpbmRows(ByteSource& source, RowSink& sink);

} // namespace rastrel
