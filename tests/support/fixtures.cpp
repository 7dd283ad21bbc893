/*
 * Draws two one-bit test pictures, one through the builder's palette and pixel calls, the other by
 * packing whole rows directly and handing them over as the pixel block.
 */
#include "support/fixtures.h"

#include "raster/raster_image.h"
#include "support/bitmap_builder.h"

namespace rastrel::test {

std::vector<std::uint8_t> PairBitmap()
{
    return BitmapBuilder(4, 3, 1).Palette({ White, Black }).Pixel(1, 1, 1).Pixel(2, 1, 1).Build();
}

std::vector<std::uint8_t> BarsBitmap(std::int32_t width, std::int32_t height)
{
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    // Set bits are white in the builder's default ramp; clearing one makes its pixel black, the
    // highest bit being leftmost.
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0xFF);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (x % 100 < 40 || y % 100 < 40)
                rows[y * stride + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    return BitmapBuilder(width, height, 1).PixelData(std::move(rows)).Build();
}

} // namespace rastrel::test
