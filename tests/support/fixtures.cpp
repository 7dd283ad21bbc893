/*
 * Builds three bitmaps: one with a two-pixel mark, one dense with bars and one with a rotated
 * frame. The small one sets single pixels, the bars are written straight into packed rows, and the
 * frame is computed pixel by pixel and left to the builder to pack.
 */
#include "support/fixtures.h"

#include "raster/raster_image.h"
#include "support/bitmap_builder.h"

#include <cmath>
#include <numbers>

namespace rastrel::test {

std::vector<std::uint8_t> PairBitmap()
{
    return BitmapBuilder(4, 3, 1).Palette({ White, Black }).Pixel(1, 1, 1).Pixel(2, 1, 1).Build();
}

std::vector<std::uint8_t> BarsBitmap(std::int32_t width, std::int32_t height)
{
    // Rows are padded to 4 bytes: a width of 900 takes 29 words, or 116 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0xFF);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (x % 100 < 40 || y % 100 < 40)
                rows[y * stride + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    return BitmapBuilder(width, height, 1).PixelData(std::move(rows)).Build();
}

std::vector<std::uint8_t> TurnedFrame(double degrees, std::int32_t width, std::int32_t height)
{
    const double w = width, h = height;
    const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    const auto onLine = [](double v, double at) { return v >= at && v < at + 1; };
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double dx = x - w / 2, dy = (h - row) - h / 2;
            // Turns each pixel back by the angle and tests it against the upright frame, which
            // leaves no holes in the lines.
            const double u = w / 2 + dx * c + dy * s, v = h / 2 - dx * s + dy * c;
            // Cuts the lines off at the frame; without it they would run on across the sheet.
            const bool inside = u >= 50 && u < w - 48 && v >= 50 && v < h - 48;
            const bool line = onLine(u, 50) || onLine(u, w - 50) || onLine(u, w / 2)
                || onLine(v, 50) || onLine(v, h - 50) || onLine(v, h / 2);
            pixels[static_cast<std::size_t>(row) * width + x] = inside && line ? 1 : 0;
        }
    }
    return BitmapBuilder(width, height, 1).Palette({ White, Black }).Pixels(pixels).Build();
}

} // namespace rastrel::test
