// Small test pictures: drawn as text ('#' black, '.' white, 'g' dark grey, 'r' red, 'b' blue) or
// random line work, at 24 bits per pixel.
#pragma once

#include "raster/raster_image.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rastrel::test {

RasterImage Picture(const std::vector<std::string>& rows);

// Every colour a text picture has, as rows of 13 pixels, so that no row fills a whole number of
// bytes at 1, 4 or 8 bits, and 11 rows, so that every pass of an interlaced file holds some. The
// dark grey stands at (2, 0).
const std::vector<std::string>& ColourRows();
// Picture(ColourRows()).
RasterImage ColourPicture();

// A picture of the given size with a random mix of lines, bars, diagonals, blobs and noise.
RasterImage RandomPicture(std::mt19937& rng, std::int32_t width, std::int32_t height);

// The same pixels at 1 bit per pixel, with black at palette index `blackIndex` (0 or 1);
// every non-black pixel becomes white.
RasterImage ToOneBit(const RasterImage& picture, int blackIndex);

} // namespace rastrel::test
