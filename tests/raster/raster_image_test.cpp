/*
 * Checks how RasterImage lays out, reads, decodes and converts pictures of 1, 4, 8 and 24 bits.
 * The early tests fix the layout rules that later ones build on: rows padded to four bytes,
 * indices packed from the high bits, colour bytes in blue, green, red order. Conversion tests read
 * the indices of a picture, look them up in its palette and compare that with the pixels after
 * SetPixelFormat24, so the expectation or a copy has to be taken before the call. Run-length
 * pictures come from two small hand-made streams, checked against fixed grids in both row orders.
 */
#include "common/error.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

namespace rastrel {
namespace {

    using test::RleWriter;

    TEST(RasterImageStride, PadsEveryRowToFourBytes)
    {
        struct Case {
            std::int32_t width;
            int bitCount;
            std::size_t stride;
        };
        // The stride is the row's bits rounded up to a multiple of 32, in bytes. For example, 33
        // pixels at 1 bit need two 32-bit units, so 8 bytes, and 5 pixels at 24 bits take 15
        // bytes, padded to 16. An empty row takes none.
        const Case cases[] = { { 0, 24, 0 }, { 1, 1, 4 }, { 32, 1, 4 }, { 33, 1, 8 }, { 8, 4, 4 },
            { 9, 4, 8 }, { 4, 8, 4 }, { 5, 8, 8 }, { 1, 24, 4 }, { 4, 24, 12 }, { 5, 24, 16 },
            { 19866, 1, 2484 } };
        for (const Case& c : cases)
            EXPECT_EQ(RasterImage::StrideFor(c.width, c.bitCount), c.stride)
                << c.width << " pixels at " << c.bitCount << " bits";
    }

    TEST(RasterImageBlank, StartsWithEveryPixelZero)
    {
        const RasterImage image = RasterImage::Blank(5, 3, 24);
        EXPECT_EQ(image.Width(), 5);
        EXPECT_EQ(image.Height(), 3);
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_EQ(image.Stride(), 16u);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(image.GetPixels(x, y), 0);
    }

    TEST(RasterImageBlank, RefusesImpossiblePictures)
    {
        EXPECT_THROW(RasterImage::Blank(-1, 3, 24), Error);
        EXPECT_THROW(RasterImage::Blank(3, -1, 24), Error);
        EXPECT_THROW(RasterImage::Blank(3, 3, 16), Error);
        // An 8-bit index reaches entries 0 to 255, so a palette of 257 is one entry too long.
        EXPECT_THROW(RasterImage::Blank(3, 3, 8, std::vector<std::int32_t>(257)), Error);
        // Far above the memory cap: must fail before anything is allocated.
        EXPECT_THROW(RasterImage::Blank(INT32_MAX, INT32_MAX, 24), Error);
    }

    TEST(RasterImagePixels, TwentyFourBitColoursAreStoredBlueGreenRed)
    {
        RasterImage image = RasterImage::Blank(3, 2, 24);
        // A colour value holds blue in its high byte and red in its low byte, so 0x123456 is
        // stored as 0x12, 0x34, 0x56. Column 1 starts 3 bytes into the row.
        image.SetPixels(1, 1, 0x123456);
        EXPECT_EQ(image.GetPixels(1, 1), 0x123456);
        const std::uint8_t* pixel = image.Row(1) + 3;
        EXPECT_EQ(pixel[0], 0x12); // blue
        EXPECT_EQ(pixel[1], 0x34); // green
        EXPECT_EQ(pixel[2], 0x56); // red
        // The neighbours to the left and above must stay untouched, which would show a write at a
        // wrong offset or in the wrong row.
        EXPECT_EQ(image.GetPixels(0, 1), 0);
        EXPECT_EQ(image.GetPixels(1, 0), 0);
    }

    TEST(RasterImagePixels, PositionsOutsideThePictureThrowAndChangeNothing)
    {
        RasterImage image = RasterImage::Blank(4, 3, 24);
        // Just past each edge, then the extremes of the type. Four 24-bit pixels fill a 12-byte
        // row exactly, so with rows stored end to end an unchecked x of 4 on row 0 would hit pixel
        // (0, 1) rather than padding. Checking the total offset alone would miss that.
        const std::pair<std::int32_t, std::int32_t> outside[]
            = { { -1, 0 }, { 4, 0 }, { 0, -1 }, { 0, 3 }, { INT32_MIN, 0 }, { 0, INT32_MAX } };
        for (const auto& [x, y] : outside) {
            EXPECT_THROW(image.GetPixels(x, y), Error) << x << ", " << y;
            EXPECT_THROW(image.SetPixels(x, y, White), Error) << x << ", " << y;
        }
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(image.GetPixels(x, y), 0);
    }

    TEST(RasterImagePixels, WritesOnlyAtTwentyFourBits)
    {
        RasterImage image = RasterImage::Blank(4, 2, 8, { White, Black });
        EXPECT_THROW(image.SetPixels(0, 0, Black), Error);
        // Below 24 bits GetPixels returns the palette index and not the colour: 0 here stands for
        // the first entry, White.
        EXPECT_EQ(image.GetPixels(0, 0), 0);
    }

    TEST(RasterImagePixels, IndexedPixelsUnpackFromTheHighBitsFirst)
    {
        struct Case {
            int bitCount;
            std::uint8_t firstByte;
            std::vector<std::int32_t> indices; // the pixels the first byte holds
        };
        // The leftmost pixel sits in the highest bits: 0xA7 at 4 bits gives 0xA at x 0 and 0x7 at
        // x 1.
        const Case cases[] = {
            { 1, 0b1011'0001, { 1, 0, 1, 1, 0, 0, 0, 1 } },
            { 4, 0xA7, { 0xA, 0x7 } },
            { 8, 0xC3, { 0xC3 } },
        };
        for (const Case& c : cases) {
            const std::int32_t width = static_cast<std::int32_t>(c.indices.size());
            std::vector<std::uint8_t> rows(RasterImage::StrideFor(width, c.bitCount) * 2, 0);
            // Each case has a stride of 4, so this is byte 4 of 8. Row 0 stays zero, and reading
            // it back as zero shows that rows are found by stride and not by their unpadded
            // length.
            rows[RasterImage::StrideFor(width, c.bitCount)] = c.firstByte; // row 1
            const RasterImage image = RasterImage::FromRows(width, 2, c.bitCount, rows);
            for (std::int32_t x = 0; x < width; ++x) {
                EXPECT_EQ(image.GetPixels(x, 0), 0) << c.bitCount << " bits, x " << x;
                EXPECT_EQ(image.GetPixels(x, 1), c.indices[static_cast<std::size_t>(x)])
                    << c.bitCount << " bits, x " << x;
            }
        }
    }

    TEST(RasterImageColors, ReadsThePaletteAndZeroPastIt)
    {
        const RasterImage image = RasterImage::Blank(1, 1, 1, { White, Black });
        EXPECT_EQ(image.GetColors(0), White);
        EXPECT_EQ(image.GetColors(1), Black);
        // Index 2 has no entry but is still a possible 8-bit index, so it reads as 0. Only values
        // outside 0 to 255 are errors.
        EXPECT_EQ(image.GetColors(2), 0);
        EXPECT_EQ(image.GetColors(255), 0);
        EXPECT_THROW(image.GetColors(-1), Error);
        EXPECT_THROW(image.GetColors(256), Error);
    }

    TEST(RasterImageFromRows, ClearsTheBitsAfterTheLastPixel)
    {
        // Three 1-bit pixels use the top 3 bits of a 4-byte row.
        const RasterImage image = RasterImage::FromRows(3, 1, 1, { 0xFF, 0xFF, 0xFF, 0xFF });
        // 0xE0 is 1110 0000 in binary: the three pixels survive, while the other five bits and the
        // padding bytes are cleared.
        EXPECT_EQ(image.Row(0)[0], 0xE0);
        EXPECT_EQ(image.Row(0)[1], 0);
        EXPECT_EQ(image.Row(0)[3], 0);
        // Two rows of 4 bytes need 8, so a buffer of 4 is refused.
        EXPECT_THROW(RasterImage::FromRows(3, 2, 1, { 0, 0, 0, 0 }), Error);
    }

    // Random indices in runs of random length, so both whole bytes and row tails are exercised.
    std::vector<std::uint8_t> RandomRows(
        std::mt19937& rng, std::int32_t width, std::int32_t height, int bitCount)
    {
        // The padding is filled with random bytes too, so callers also feed FromRows rows whose
        // unused bits are set. The generator is taken by reference, so successive calls continue
        // one sequence instead of repeating the same rows.
        const std::size_t stride = RasterImage::StrideFor(width, bitCount);
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : rows)
            b = static_cast<std::uint8_t>(byte(rng));
        return rows;
    }

    // The parameter is the bit depth of the indexed source picture.
    class RasterImageConvertIndexed : public ::testing::TestWithParam<int> { };

    TEST_P(RasterImageConvertIndexed, EveryPixelTakesItsPaletteColour)
    {
        const int bitCount = GetParam();
        // A fixed seed for each depth makes a failure repeatable.
        std::mt19937 rng(1234u + static_cast<unsigned>(bitCount));
        std::uniform_int_distribution<std::int32_t> colour(0, 0xFFFFFF);
        // Fewer entries than the depth can index, so the indices past the palette are tried too.
        std::vector<std::int32_t> palette(bitCount == 8 ? 200 : (1u << bitCount) - 1);
        // The palette has 1, 15 or 200 entries at 1, 4 or 8 bits. Index 1, index 15 and indices
        // 200 to 255 respectively have no entry, and must come out as 0.
        for (auto& c : palette)
            c = colour(rng);
        // At 1 bit these widths cover less than a byte, exactly one byte, and whole bytes followed
        // by a partial one. At 4 bits the odd widths end in half a byte.
        for (const std::int32_t width : { 1, 7, 8, 9, 33, 100 }) {
            const std::int32_t height = 5;
            RasterImage image = RasterImage::FromRows(
                width, height, bitCount, RandomRows(rng, width, height, bitCount), palette);
            // Collected before the conversion, because afterwards GetPixels returns colours and
            // the indices can no longer be read from this image.
            std::vector<std::int32_t> expected;
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    expected.push_back(image.GetColors(image.GetPixels(x, y)));

            image.SetPixelFormat24();
            ASSERT_EQ(image.BitCount(), 24);
            ASSERT_EQ(image.Stride(), RasterImage::StrideFor(width, 24));
            std::size_t i = 0;
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x, ++i)
                    ASSERT_EQ(image.GetPixels(x, y), expected[i])
                        << "width " << width << " at (" << x << ", " << y << ")";
        }
    }

    INSTANTIATE_TEST_SUITE_P(Depths, RasterImageConvertIndexed, ::testing::Values(1, 4, 8),
        [](const auto& named) { return std::to_string(named.param) + "Bits"; });

    // Large enough (over 16 MB at 24 bits) to be converted in bands on several threads into storage
    // that is not cleared beforehand: every pixel and every padding byte must still be written.
    TEST(RasterImageConvert, LargePictureIsConvertedWholeIncludingPadding)
    {
        // 2401 pixels take 7203 bytes at 24 bits, so each row of 7204 has exactly one padding
        // byte. The 2400 rows make 17,289,600 bytes. At 1 bit the width leaves a single pixel in
        // the last used byte of a row.
        const std::int32_t width = 2401;
        const std::int32_t height = 2400;
        std::mt19937 rng(99);
        RasterImage image = RasterImage::FromRows(
            width, height, 1, RandomRows(rng, width, height, 1), { 0x102030, 0xA0B0C0 });
        // The conversion works in place, so the source bits must be copied first to compare
        // against.
        const RasterImage original = image;
        image.SetPixelFormat24();
        ASSERT_EQ(image.Stride(), 7204u);
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* in = original.Row(y);
            const std::uint8_t* out = image.Row(y);
            for (std::int32_t x = 0; x < width; ++x, out += 3) {
                // Blue, green, red bytes of 0x102030 and 0xA0B0C0.
                const std::uint8_t paper[3] = { 0x10, 0x20, 0x30 };
                const std::uint8_t ink[3] = { 0xA0, 0xB0, 0xC0 };
                // Picks the source bit straight from the bytes instead of through GetPixels. For x
                // = 10 that is byte 1 shifted right by 5. A set bit selects palette entry 1.
                const std::uint8_t* expected = (in[x / 8] >> (7 - x % 8)) & 1 ? ink : paper;
                ASSERT_EQ(std::memcmp(out, expected, 3), 0) << "at (" << x << ", " << y << ")";
            }
            // After 2401 steps of 3 bytes, `out` points at byte 7203, the padding byte.
            ASSERT_EQ(*out, 0) << "padding of row " << y;
        }
    }

    TEST(RasterImageConvert, LeavesATwentyFourBitPictureAsItIs)
    {
        RasterImage image = RasterImage::Blank(2, 2, 24);
        image.SetPixels(1, 0, Red);
        image.SetPixelFormat24();
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_EQ(image.GetPixels(1, 0), Red);
        EXPECT_EQ(image.GetPixels(0, 0), Black);
    }

    // An 8 x 3 RLE8 stream: runs, an absolute run of odd length (so it carries a padding byte), a
    // delta over unwritten pixels, and a last line that ends early. `Expected` lists the rows from
    // the top for bottom-up storage.
    std::vector<std::uint8_t> SampleRle8()
    {
        return RleWriter(8)
            .Run(2, 3)
            .Absolute({ 4, 5, 6, 7, 8 })
            .Run(1, 7)
            .EndOfLine()
            .Delta(2, 1) // skips the rest of line 1 and two pixels of line 2
            .Run(2, 9)
            .EndOfBitmap()
            .Bytes();
    }

    const std::int32_t SampleRle8Expected[3][8] = {
        { 0, 0, 9, 9, 0, 0, 0, 0 }, // stream line 2
        { 0, 0, 0, 0, 0, 0, 0, 0 }, // stream line 1, never written
        { 3, 3, 4, 5, 6, 7, 8, 7 }, // stream line 0
    };

    // The same layout in RLE4, with a run of two alternating indices; the 5-pixel absolute run
    // takes 3 bytes and a padding byte.
    std::vector<std::uint8_t> SampleRle4()
    {
        // The run of 3 with 0x12 alternates the high and low halves, giving 1, 2, 1. With the 5
        // absolute pixels that fills the line of 8.
        return RleWriter(4)
            .Run(3, 0x12)
            .Absolute({ 4, 5, 6, 7, 8 })
            .EndOfLine()
            .Delta(2, 1)
            .Run(2, 0x99)
            .EndOfBitmap()
            .Bytes();
    }

    const std::int32_t SampleRle4Expected[3][8] = {
        { 0, 0, 9, 9, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 0, 0, 0, 0 },
        { 1, 2, 1, 4, 5, 6, 7, 8 },
    };

    // Runs each test for a compression paired with a row order. Make builds the picture and
    // Expected gives the index that belongs at a position, so the tests themselves need no branch
    // for the row order.
    class RasterImageEncoded : public ::testing::TestWithParam<std::tuple<Compression, bool>> {
    protected:
        Compression compression() const { return std::get<0>(GetParam()); }
        bool topDown() const { return std::get<1>(GetParam()); }

        RasterImage Make() const
        {
            // Index 0 is not black, so pixels the stream never wrote show up after the conversion.
            std::vector<std::int32_t> palette(16);
            // Gives 16 distinct colours that fit in 24 bits: entry 0 is 0x000005, entry 9 is
            // 0x909095 and entry 15 is 0xF0F0F5.
            for (std::size_t i = 0; i < palette.size(); ++i)
                palette[i] = static_cast<std::int32_t>(0x101010 * i + 0x000005);
            return RasterImage::Encoded(8, 3, compression(), topDown(),
                compression() == Compression::Rle8 ? SampleRle8() : SampleRle4(), palette);
        }

        std::int32_t Expected(std::int32_t x, std::int32_t y) const
        {
            const auto& grid
                = compression() == Compression::Rle8 ? SampleRle8Expected : SampleRle4Expected;
            return grid[topDown() ? 2 - y : y][x];
        }
    };

    TEST_P(RasterImageEncoded, PixelReadsFailUntilDecoded)
    {
        const RasterImage image = Make();
        EXPECT_EQ(image.GetCompression(), compression());
        EXPECT_EQ(image.BitCount(), compression() == Compression::Rle8 ? 8 : 4);
        // Reading does not decode on demand: the caller has to call Decode or SetPixelFormat24
        // first.
        EXPECT_THROW(image.GetPixels(0, 0), Error);
    }

    TEST_P(RasterImageEncoded, DecodesAtItsOwnDepth)
    {
        RasterImage image = Make();
        // Decoding leaves indices and not colours, so the result is compared with the grid
        // directly. Pixels that the stream skipped read as index 0.
        image.Decode();
        EXPECT_EQ(image.GetCompression(), Compression::None);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(image.GetPixels(x, y), Expected(x, y)) << x << ", " << y;
    }

    TEST_P(RasterImageEncoded, ConvertsToPaletteColours)
    {
        RasterImage image = Make();
        // The copy keeps the palette for the lookups below. It stays encoded, which is no
        // obstacle, since GetColors needs no decoded pixels.
        const RasterImage original = image;
        // Called on the encoded picture without a Decode before it, so this one call has to both
        // unpack the stream and apply the palette.
        image.SetPixelFormat24();
        EXPECT_EQ(image.GetCompression(), Compression::None);
        EXPECT_EQ(image.BitCount(), 24);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(image.GetPixels(x, y), original.GetColors(Expected(x, y)))
                    << x << ", " << y;
    }

    INSTANTIATE_TEST_SUITE_P(Streams, RasterImageEncoded,
        ::testing::Combine(
            ::testing::Values(Compression::Rle8, Compression::Rle4), ::testing::Bool()),
        [](const auto& named) {
            // Yields names such as Rle4BottomUp. The first part is made a std::string because two
            // string literals cannot be joined with +.
            return std::string(std::get<0>(named.param) == Compression::Rle8 ? "Rle8" : "Rle4")
                + (std::get<1>(named.param) ? "TopDown" : "BottomUp");
        });

    TEST(RasterImageEncodedLimits, RefusesAStreamThatLeavesThePicture)
    {
        // A run of 5 pixels does not fit in a line of 4. The error comes from Encoded itself, so a
        // bad stream is caught on creation and not at the first decode.
        EXPECT_THROW(
            RasterImage::Encoded(4, 1, Compression::Rle8, false, { 5, 1, 0, 1 }, {}), Error);
        EXPECT_THROW(RasterImage::Encoded(4, 1, Compression::None, false, { 0, 1 }, {}), Error);
    }

    TEST(RasterImageEncodedLimits, ConversionAboveTheMemoryCapFailsAndKeepsTheStream)
    {
        // 3.6 GB at 8 bits is allowed; at 24 bits it would pass the cap.
        RasterImage image
            = RasterImage::Encoded(60000, 60000, Compression::Rle8, false, { 0, 1 }, {});
        // 60000 pixels at 24 bits take 180,000 bytes a row, 10.8 GB in all. The checks after the
        // throw show that the picture keeps its compression and depth when the conversion fails.
        EXPECT_THROW(image.SetPixelFormat24(), Error);
        EXPECT_EQ(image.GetCompression(), Compression::Rle8);
        EXPECT_EQ(image.BitCount(), 8);
    }

} // namespace
} // namespace rastrel
