// Row classification that the packed planes are built from: which pixels of one row of a raster
// (24-bit or 8-bit) have one exact value, as bits of 64-bit words, bit i of word w being column
// 64w + i. SSE2 does sixteen pixels at a time where the compiler offers it.
#pragma once

#include "common/bit_words.h"

#include <cstddef>
#include <cstdint>

namespace rastrel {

// Sets in `out` (WordsFor(width) words, overwritten) the pixels of a 24-bit row whose three bytes
// all equal `value`: 0 gives exact black, 0xFF exact white.
void UniformPixelBits(const std::uint8_t* row, std::int32_t width, std::uint8_t value, Word* out);

// The same for an 8-bit row: the pixels whose index is `value`.
void IndexPixelBits(const std::uint8_t* row, std::int32_t width, std::uint8_t value, Word* out);

// Writes a row of ink words as a 1-bit raster row (leftmost pixel in the top bit of a byte, set
// for ink), RasterImage::StrideFor(width, 1) bytes.
void StoreInkRow(const Word* ink, std::int32_t width, std::uint8_t* row);

inline std::size_t WordsFor(std::int32_t width)
{
    return (static_cast<std::size_t>(width) + 63) / 64;
}

} // namespace rastrel
