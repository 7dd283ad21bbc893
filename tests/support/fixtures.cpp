#include "support/fixtures.h"

#include "raster/raster_image.h"
#include "support/bitmap_builder.h"

namespace rastrel::test {

std::vector<std::uint8_t> PairBitmap()
{
    return BitmapBuilder(4, 3, 1).Palette({ White, Black }).Pixel(1, 1, 1).Pixel(2, 1, 1).Build();
}

} // namespace rastrel::test
