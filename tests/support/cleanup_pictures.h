// Pictures for the cleanup's tests: rows shown as one character per pixel class ('#' black,
// '.' white, 'r' red, 'b' blue, 'g' any other colour), and random drawings with everything the
// cleanup's rules react to.
#pragma once

#include "raster/raster_image.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rastrel::test {

// The grey of the random drawings: neither white, black, red nor blue.
inline constexpr std::int32_t ScribbleGrey = 0x101010;

char ClassChar(std::int32_t colour);
// Rows of a picture as text, reading through the palette at 8 bits or fewer.
std::vector<std::string> Classes(const RasterImage& picture);
// What the trace can see of a picture: '#' for exact black, '.' for everything else.
std::vector<std::string> Ink(std::vector<std::string> rows);
std::string Show(const std::vector<std::string>& rows);
// A random drawing: bars of many thicknesses, one-pixel and doubled diagonals, blobs, noise,
// grey and coloured pixels, exact red and blue.
RasterImage Scribble(std::mt19937& rng, std::int32_t width, std::int32_t height);

} // namespace rastrel::test
