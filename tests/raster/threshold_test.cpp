/*
 * Checks how colours become grey levels, how a picture is cut to black and white at a given level,
 * and how a level is picked from the picture itself. Small rows are built as 24-bit, packed
 * indexed or run-length pictures, passed through ApplyThreshold, and read back as strings with '#'
 * for ink and '.' for paper. Cutting, counting and level picking are expected to agree on one
 * rounded luminance, so the same edge colours come back in several tests. A pixel at the level
 * itself is ink, so a picked level may equal the lightest ink but must stay below the darkest
 * paper.
 */
#include "common/error.h"
#include "raster/raster_image.h"
#include "raster/threshold.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::InkMap;

    // Copies the level into the three colour bytes; it must lie in 0 to 255, or it would carry
    // into the next byte. The weights add up to 1000, so the luminance of such a grey is the level
    // itself.
    constexpr std::int32_t Grey(int level) { return level * 0x010101; }

    // Colours whose weighted sums sit exactly on the rounding edge at 128: 128 499 rounds to 128,
    // 128 500 to 129.
    constexpr std::int32_t RoundsDown = 0x26D203; // R 3, G 210, B 38
    // 299 x 1 + 587 x 205 + 114 x 69 = 299 + 120 335 + 7 866 = 128 500. Red is the lowest byte, so
    // 0x45 is the blue part.
    constexpr std::int32_t RoundsUp = 0x45CD01; // R 1, G 205, B 69

    // One row of 24-bit pixels of the given colours.
    RasterImage Row24(const std::vector<std::int32_t>& colours)
    {
        // The width is the number of colours, so an empty list makes a picture without pixels; the
        // "empty" case of the Otsu test relies on that.
        RasterImage picture = RasterImage::Blank(static_cast<std::int32_t>(colours.size()), 1, 24);
        for (std::size_t x = 0; x < colours.size(); ++x)
            picture.SetPixels(static_cast<std::int32_t>(x), 0, colours[x]);
        return picture;
    }

    // `count` pixels of one colour, and a row joined of such runs.
    std::vector<std::int32_t> Repeated(std::int32_t colour, std::size_t count)
    {
        return std::vector<std::int32_t>(count, colour);
    }

    std::vector<std::int32_t> Joined(std::initializer_list<std::vector<std::int32_t>> runs)
    {
        std::vector<std::int32_t> row;
        for (const auto& run : runs)
            row.insert(row.end(), run.begin(), run.end());
        return row;
    }

    TEST(Threshold, LuminanceUsesRoundedRec601Weights)
    {
        EXPECT_EQ(Luminance(Black), 0);
        EXPECT_EQ(Luminance(White), 255);
        EXPECT_EQ(Luminance(Grey(77)), 77);
        EXPECT_EQ(Luminance(Red), 76); // 299 x 255 = 76 245
        EXPECT_EQ(Luminance(0x00FF00), 150); // 587 x 255 = 149 685
        EXPECT_EQ(Luminance(Blue), 29); // 114 x 255 = 29 070
        EXPECT_EQ(Luminance(RoundsDown), 128);
        EXPECT_EQ(Luminance(RoundsUp), 129);
    }

    TEST(Threshold, PixelsAtMostTheLevelBecomeBlackAndTheRestWhite)
    {
        struct Case {
            int Threshold;
            std::vector<std::int32_t> Colours;
            std::string Ink;
        };
        // At level 0 the rounding decides: red 2 weighs 598, rounds to 1 and stays paper, while
        // red 1 rounds to 0 and is ink. In the last case the colour changes at pixel 7, inside the
        // first eight, so a group of mixed colours must not be taken as one.
        const Case cases[] = {
            { 128, { Grey(127), Grey(128), Grey(129), RoundsDown, RoundsUp }, "##.#." },
            { 76, { Red, Grey(75), Grey(77), Blue, 0x00FF00 }, "##.#." },
            { 75, { Red, Blue, 0x00FF00, Black }, ".#.#" },
            // Red 1 weighs 299 and blue 4 weighs 456: both round to 0.
            { 0, { Black, Grey(1), 0x000001, 0x040000, 0x000002 }, "#.##." },
            { 255, { White, Grey(254), Black }, "###" },
            // Eight pixels of one colour are taken together; the rounding edge holds there too.
            { 128,
                Joined({ Repeated(RoundsDown, 8), Repeated(RoundsUp, 8), Repeated(Grey(128), 3) }),
                "########........###" },
            { 128, Joined({ Repeated(White, 7), Repeated(Black, 9) }), ".......#########" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Threshold);
            RasterImage picture = Row24(c.Colours);
            ApplyThreshold(picture, c.Threshold);
            EXPECT_EQ(picture.BitCount(), 1);
            // The order matters as well as the colours: index 1 is black, so a set bit means ink.
            EXPECT_EQ(picture.Palette(), (std::vector<std::int32_t> { White, Black }));
            EXPECT_EQ(InkMap(picture), std::vector<std::string> { c.Ink });
        }
    }

    TEST(Threshold, IndexedPicturesAreReadThroughTheirPalette)
    {
        // Index 3 lies past the three-colour palette and reads as black.
        const std::vector<std::int32_t> palette { Grey(129), Grey(128), RoundsUp };
        // Through the palette the indices read as levels 129, 128, 129, black, 128, 129, 129, 129,
        // 128, which gives the ink string below at level 128. Nine pixels leave the last byte of
        // the 4-bit row half used.
        const std::vector<std::uint32_t> indices { 0, 1, 2, 3, 1, 0, 0, 2, 1 };
        const std::string ink = ".#.##...#";
        struct Case {
            std::string Name;
            RasterImage Picture;
        };
        std::vector<Case> cases;
        for (const int bits : { 4, 8 }) {
            // The row must start as zeros, because at 4 bits two pixels are OR-ed into one byte:
            // an even x goes to the high half, an odd x to the low half.
            std::vector<std::uint8_t> rows(RasterImage::StrideFor(9, bits), 0);
            for (std::size_t x = 0; x < indices.size(); ++x) {
                if (bits == 8)
                    rows[x] = static_cast<std::uint8_t>(indices[x]);
                else
                    rows[x / 2] |= static_cast<std::uint8_t>(indices[x] << (x % 2 ? 0 : 4));
            }
            cases.push_back({ std::to_string(bits) + " bits",
                RasterImage::FromRows(9, 1, bits, rows, palette) });
            cases.push_back({ std::to_string(bits) + " bits RLE",
                RasterImage::Encoded(9, 1, bits == 8 ? Compression::Rle8 : Compression::Rle4, false,
                    test::EncodeRle(indices, 9, 1, bits), palette) });
        }
        for (auto& c : cases) {
            SCOPED_TRACE(c.Name);
            ApplyThreshold(c.Picture, 128);
            // The run-length forms must come out as plain rows; the forms that were plain before
            // stay so.
            EXPECT_EQ(c.Picture.GetCompression(), Compression::None);
            EXPECT_EQ(InkMap(c.Picture), std::vector<std::string> { ink });
        }
        // At one bit either index may be the dark one.
        RasterImage oneBit
            = RasterImage::FromRows(9, 1, 1, { 0b0110'0001, 0x80, 0, 0 }, { Grey(128), Grey(129) });
        // The bits are 0 1 1 0 0 0 0 1 and then 1. Here index 0 is level 128 and so ink, and index
        // 1 is level 129 and so paper: the result must go by the palette's colours, not by the bit
        // values.
        ApplyThreshold(oneBit, 128);
        EXPECT_EQ(InkMap(oneBit), std::vector<std::string> { "#..####.." });
    }

    TEST(Threshold, LevelOutsideTheRangeIsRefusedAndThePictureKept)
    {
        // The nearest values outside 0 to 255 on both sides. The unchanged depth shows that the
        // refusal comes before the picture is converted.
        for (const int level : { -1, 256 }) {
            RasterImage picture = Row24({ Grey(10), White });
            EXPECT_THROW(ApplyThreshold(picture, level), Error);
            EXPECT_EQ(picture.BitCount(), 24);
            EXPECT_EQ(picture.GetPixels(0, 0), Grey(10));
        }
    }

    TEST(Threshold, HistogramCountsEveryPixelOnceByItsLuminance)
    {
        // The nine pixels of RoundsUp run one past a group of eight, so the pixel left over must
        // be counted too. The row has 8 + 9 + 3 + 8 = 28 pixels, the sum of the expected counts.
        const RasterImage picture = Row24(Joined({ Repeated(RoundsDown, 8), Repeated(RoundsUp, 9),
            { Red, White, White }, Repeated(Black, 8) }));
        LuminanceHistogram histogram;
        SendRows(picture, histogram);
        // Starts as zeros, so comparing the whole table also catches a pixel counted under a wrong
        // level.
        LuminanceCounts expected {};
        expected[128] = 8;
        expected[129] = 9;
        expected[76] = 1;
        expected[255] = 2;
        expected[0] = 8;
        EXPECT_EQ(histogram.Counts(), expected);
    }

    TEST(Threshold, OtsuPicksALevelBetweenTheModesOfABimodalPicture)
    {
        // Ink around 60 and paper around 190, with noise and three times as much paper.
        std::mt19937 rng(7);
        std::normal_distribution<double> ink(60, 8);
        std::normal_distribution<double> paper(190, 10);
        const std::int32_t width = 64;
        RasterImage picture = RasterImage::Blank(width, 64, 24);
        int inkTop = 0;
        int paperBottom = 255;
        for (std::int32_t y = 0; y < 64; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                // One column in four is ink: 1024 ink pixels against 3072 of paper.
                const bool isInk = x % 4 == 0;
                const int level = std::clamp(
                    static_cast<int>(std::lround(isInk ? ink(rng) : paper(rng))), 0, 255);
                picture.SetPixels(x, y, Grey(level));
                if (isInk)
                    inkTop = std::max(inkTop, level);
                else
                    paperBottom = std::min(paperBottom, level);
            }
        }
        // The two checks on the level can hold together only if the modes are apart, so this stops
        // the test before a misleading failure.
        ASSERT_LT(inkTop, paperBottom) << "the modes overlap; pick another seed";
        const int level = OtsuThreshold(picture);
        EXPECT_GE(level, inkTop);
        EXPECT_LT(level, paperBottom);
        // The palette form of the same picture gives the same level.
        std::vector<std::int32_t> ramp;
        for (int i = 0; i < 256; ++i)
            ramp.push_back(Grey(i));
        const std::size_t stride = RasterImage::StrideFor(width, 8);
        std::vector<std::uint8_t> rows(stride * 64);
        // The lowest byte of a grey is its level, and the ramp maps index i back to grey i, so
        // both pictures have the same histogram.
        for (std::int32_t y = 0; y < 64; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                rows[y * stride + x] = static_cast<std::uint8_t>(picture.GetPixels(x, y) & 0xFF);
        const RasterImage grey8 = RasterImage::FromRows(width, 64, 8, rows, ramp);
        EXPECT_EQ(OtsuThreshold(grey8), level);
    }

    TEST(Threshold, OtsuTakesTheMiddleOfAGapAndHalfWayForOneLevel)
    {
        struct Case {
            std::string Name;
            std::vector<std::int32_t> Colours;
            int Level;
        };
        // Every level inside a gap splits the pixels alike, and the middle one is expected: (0 +
        // 254) / 2 = 127, and (40 + 199) / 2 = 119.5, cut to 119. One level or no pixels offer no
        // split, so the answer is half of 255, cut to 127.
        const Case cases[] = {
            { "black and white", { Black, White, White, White }, 127 },
            { "gap from 40 to 199", { Grey(40), Grey(40), Grey(200), Grey(200) }, 119 },
            { "one level", { Grey(90), Grey(90) }, 127 },
            { "empty", {}, 127 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            EXPECT_EQ(OtsuThreshold(Row24(c.Colours)), c.Level);
        }
    }

} // namespace
} // namespace rastrel
