// Small files shared by the end-to-end tests.
#pragma once

#include <cstdint>
#include <vector>

namespace rastrel::test {

// A 1-bit Windows bitmap 4 x 3, white at index 0, whose only ink is the horizontal pair (1, 1)
// and (2, 1): traced as the one segment (1, 2) to (2, 2).
std::vector<std::uint8_t> PairBitmap();

// A 1-bit Windows bitmap of thick bars in both directions, black at index 0: sixteen cleanup
// iterations have work in every part of it, so its conversion lasts long enough to interrupt.
std::vector<std::uint8_t> BarsBitmap(std::int32_t width, std::int32_t height);

// A 1-bit Windows bitmap, white at index 0, of a frame 50 pixels inside its edges with a cross
// through the middle, its lines one pixel thick, turned counter-clockwise by `degrees` about the
// middle as a skewed scan would give it.
std::vector<std::uint8_t> TurnedFrame(
    double degrees, std::int32_t width = 900, std::int32_t height = 700);

} // namespace rastrel::test
