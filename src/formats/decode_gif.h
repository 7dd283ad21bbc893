// GIF pictures through giflib: the first frame, at its own size, as a palette picture of 1, 4 or
// 8 bits per pixel; its transparent colour becomes white. GIF files record no resolution.
#pragma once

#include "formats/decode_common.h"

#include <cstdint>
#include <optional>
#include <span>

namespace rastrel {

// Whether the bytes start with "GIF87a" or "GIF89a".
bool LooksLikeGif(std::span<const std::uint8_t> file);

// The first frame's size and decoded depth, read as far as its image descriptor. Throws Error.
PictureInfo ReadGifInfo(ByteSource& source);

// Reads the first frame through giflib's read callback, line by line, handing each row to the
// sink as it is decoded (an interlaced frame in the order of its passes). Throws Error with
// giflib's text for a file it cannot read.
std::optional<Resolution> ReadGifRows(ByteSource& source, RowSink& sink);

} // namespace rastrel
