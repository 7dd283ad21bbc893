/*
 * Transposes random ink masks and checks each pixel against its mirrored place, then the unused
 * bits after the last pixel of each row.
 */
#include "support/pictures.h"
#include "trace/ink_mask.h"

#include <gtest/gtest.h>

namespace rastrel::test {
namespace {

    TEST(InkMask, TransposeSwapsRowsAndColumns)
    {
        std::mt19937 rng(5);
        for (auto [w, h] : { std::pair { 1, 1 }, { 64, 64 }, { 65, 3 }, { 3, 130 }, { 200, 77 } }) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const InkMask mask = InkMask::FromRaster(RandomPicture(rng, w, h));
            const InkMask t = mask.Transposed();
            ASSERT_EQ(t.Width(), h);
            ASSERT_EQ(t.Height(), w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(mask.IsInk(x, y), t.IsInk(y, x)) << x << "," << y;
            // Bits past the width stay clear: outside the picture reads as white.
            if (h % 64) {
                // Without spare bits a shift by 0 would test real pixels, so multiples of 64 are
                // skipped. For h = 130 the last word holds 130 - 128 = 2 pixels.
                for (int y = 0; y < t.Height(); ++y)
                    ASSERT_EQ(t.Row(y)[t.WordsPerRow() - 1] >> (h % 64), 0u);
            }
        }
    }

} // namespace
} // namespace rastrel::test
