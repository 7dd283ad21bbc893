// A packed map of the ink of a picture: one bit per pixel, set where the pixel's colour is
// exactly black (0x000000). Row y from the top holds WordsPerRow 64-bit words, bit i of word w
// being column 64w + i; bits beyond the width are 0, so outside the picture reads as white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastrel {

class RasterImage;

class InkMask {
public:
    InkMask() = default;
    InkMask(std::int32_t width, std::int32_t height);

    // The ink of an uncompressed raster at 1, 4, 8 or 24 bits, read through its palette at the
    // indexed depths. The caller makes sure the raster is not run-length encoded.
    static InkMask FromRaster(const RasterImage& raster);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t WordsPerRow() const { return wordsPerRow_; }

    const std::uint64_t* Row(std::int32_t y) const { return bits_.data() + y * wordsPerRow_; }
    std::uint64_t* Row(std::int32_t y) { return bits_.data() + y * wordsPerRow_; }

    bool IsInk(std::int32_t x, std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && (Row(y)[x >> 6] >> (x & 63) & 1);
    }

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t wordsPerRow_ = 0;
    std::vector<std::uint64_t> bits_;
};

} // namespace rastrel
