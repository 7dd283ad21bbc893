#include "raster/ink_mask.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

namespace rastrel::test {
namespace {

    // The mask of a picture at every depth must mark exactly its black pixels, with the bits
    // past the width left clear (outside the picture reads as white).
    TEST(InkMask, MarksExactlyTheBlackPixelsAtEveryDepth)
    {
        std::mt19937 rng(5);
        for (auto [w, h] :
            { std::pair { 1, 1 }, { 7, 3 }, { 64, 2 }, { 65, 3 }, { 129, 5 }, { 200, 9 } }) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const RasterImage picture = RandomPicture(rng, w, h);
            std::vector<RasterImage> forms { picture, ToOneBit(picture, 0), ToOneBit(picture, 1) };
            RasterImage four = RasterImage::Blank(w, h, 4, { White, 0x808080, Black });
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int index = picture.GetPixels(x, y) == Black ? 2 : (x + y) % 2;
                    four.Row(y)[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
                }
            forms.push_back(four);
            // At 8 bits: two black entries among four, and a palette shorter than the indices,
            // past which an index counts as black.
            RasterImage twoBlacks = RasterImage::Blank(w, h, 8, { White, 0x808080, Black, Black });
            RasterImage shortPalette = RasterImage::Blank(w, h, 8, { White, 0x808080 });
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool ink = picture.GetPixels(x, y) == Black;
                    twoBlacks.Row(y)[x] = static_cast<std::uint8_t>(ink ? 2 + x % 2 : x / 8 % 2);
                    shortPalette.Row(y)[x] = static_cast<std::uint8_t>(ink ? 2 + y : x / 16 % 2);
                }
            forms.push_back(twoBlacks);
            forms.push_back(shortPalette);
            for (const auto& form : forms) {
                SCOPED_TRACE(form.BitCount());
                const InkMask mask = InkMask::FromRaster(form);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(mask.IsInk(x, y), picture.GetPixels(x, y) == Black)
                            << x << "," << y;
                    if (w % 64) {
                        ASSERT_EQ(mask.Row(y)[mask.WordsPerRow() - 1] >> (w % 64), 0u);
                    }
                }
            }
        }
    }

} // namespace
} // namespace rastrel::test
