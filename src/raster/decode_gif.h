// GIF pictures through giflib: the first frame, at its own size, as a palette picture of 1, 4 or
// 8 bits per pixel; its transparent colour becomes white. GIF files record no resolution.
#pragma once

#include "raster/decode_common.h"

#include <cstdint>
#include <span>

namespace rastrel {

// Whether the bytes start with "GIF87a" or "GIF89a".
bool LooksLikeGif(std::span<const std::uint8_t> file);

// The first frame's size and decoded depth. Throws Error.
PictureInfo ReadGifInfo(std::span<const std::uint8_t> file);

// Throws Error with giflib's text for a file it cannot read.
DecodedImage DecodeGif(std::span<const std::uint8_t> file);

} // namespace rastrel
