// TIFF pages of every kind the decoder reads: the depth it gives, the palette that makes the
// pixels read right, and the colours after alpha and CMYK.
#include "common/error.h"
#include "formats/decode_tiff.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace rastrel {
namespace {

    using test::TiffCompression;
    using test::TiffKind;
    using test::TiffOptions;

    // Black, white, a dark grey, red and blue, on rows that fill no whole byte.
    const std::vector<std::string> Colours = {
        "#.g.r.b.#..#",
        "##..gg..rrbb",
        "............",
        "#.#.#.#.#.#.",
        ".b.r.g.#####",
    };

    // The largest level gives 0xFFFFFF, which still fits a positive 32-bit value.
    std::int32_t Grey(std::uint8_t level) { return level * 0x010101; }

    // The colour each pixel must read as, for the forms that keep colours exactly.
    std::int32_t Expected(char c)
    {
        // A character without a case of its own, '.' included, counts as white, so a mistyped
        // letter in a picture would go unnoticed here.
        switch (c) {
        case '#':
            return Black;
        case 'g':
            return Grey(0x10);
        case 'r':
            return Red;
        case 'b':
            return Blue;
        default:
            return White;
        }
    }

    // What a grey page gives: the red byte as the level.
    std::int32_t ExpectedGrey(char c)
    {
        const std::int32_t colour = Expected(c);
        // The cast keeps the low byte, which is the red one: 0x0000FF becomes 0xFFFFFF, while
        // 0xFF0000 becomes black.
        return Grey(static_cast<std::uint8_t>(colour));
    }

    // The rule is passed as a plain function pointer, so the tests can hand in Expected,
    // ExpectedGrey or a lambda without captures. The rows come from Colours, so the result fits
    // only pictures drawn from it.
    std::vector<std::vector<std::int32_t>> ExpectedColours(std::int32_t (*colour)(char))
    {
        std::vector<std::vector<std::int32_t>> rows;
        for (const std::string& row : Colours) {
            rows.emplace_back();
            for (char c : row)
                rows.back().push_back(colour(c));
        }
        return rows;
    }

    // Fields other than the kind and the compression keep the defaults of TiffOptions; callers set
    // tiles, strips or alpha on the returned copy.
    TiffOptions Options(TiffKind kind, TiffCompression compression = TiffCompression::None)
    {
        TiffOptions options;
        options.Kind = kind;
        options.Compression = compression;
        return options;
    }

    TEST(TiffDecoder, BilevelPagesStayAtOneBitWithEveryCompression)
    {
        const RasterImage picture = test::Picture(Colours);
        for (TiffKind kind : { TiffKind::MinIsWhite1, TiffKind::MinIsBlack1 })
            for (TiffCompression compression :
                { TiffCompression::None, TiffCompression::PackBits, TiffCompression::Lzw,
                    TiffCompression::Deflate, TiffCompression::Group3, TiffCompression::Group4 }) {
                // The kind is multiplied by ten so that both values can be read from one number,
                // as long as the compression is below ten.
                SCOPED_TRACE(static_cast<int>(kind) * 10 + static_cast<int>(compression));
                const DecodedImage decoded
                    = DecodeTiff(test::TiffFile(picture, Options(kind, compression)));
                // The checks that follow need a 1-bit raster with its palette, so a wrong depth
                // stops the test.
                ASSERT_EQ(decoded.Raster.BitCount(), 1);
                EXPECT_EQ(test::InkMap(decoded.Raster), test::InkMap(picture));
                // The palette carries the photometric meaning; the bits stay as stored.
                const std::int32_t zero = kind == TiffKind::MinIsWhite1 ? White : Black;
                // Equal ink would also result if the decoder flipped both the bits and the
                // palette. Looking at entry 0 rules that out: it must be white for MinIsWhite1 and
                // black for MinIsBlack1.
                EXPECT_EQ(decoded.Raster.GetColors(0), zero);
            }
    }

    TEST(TiffDecoder, StripsTilesFillOrderAndPagesGiveTheSameInk)
    {
        const RasterImage picture = test::Picture(Colours);
        struct Case {
            std::string name;
            TiffOptions options;
        };
        std::vector<Case> cases;
        // Each case starts from the same Group 4 page and changes its own copy, so a failure
        // points to the setting in the case's name.
        auto add = [&](std::string name, auto change) {
            TiffOptions options = Options(TiffKind::MinIsWhite1, TiffCompression::Group4);
            change(options);
            cases.push_back({ std::move(name), options });
        };
        add("OneRowPerStrip", [](TiffOptions& o) { o.RowsPerStrip = 1; });
        // Five rows in strips of two make three strips, the last holding a single row, so the
        // decoder must cope with a short final strip.
        add("TwoRowsPerStrip", [](TiffOptions& o) { o.RowsPerStrip = 2; });
        // The page is 12 by 5 pixels, smaller than one 16 by 16 tile, so the padding on the right
        // and at the bottom must be left out of the raster.
        add("Tiled", [](TiffOptions& o) { o.TileSize = 16; });
        add("TiledLzw", [](TiffOptions& o) {
            o.TileSize = 16;
            o.Compression = TiffCompression::Lzw;
        });
        add("LeastSignificantBitFirst", [](TiffOptions& o) { o.LeastSignificantBitFirst = true; });
        // With no compression the reversed order applies to the pixels themselves rather than to
        // codes: the leftmost of eight pixels sits in bit 0 of its byte instead of bit 7.
        add("UncompressedLsbFirst", [](TiffOptions& o) {
            o.LeastSignificantBitFirst = true;
            o.Compression = TiffCompression::None;
        });
        // The file holds three pages, and the result must still be the picture itself at its own
        // size.
        add("ThreePagesFirstRead", [](TiffOptions& o) { o.Pages = 3; });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const DecodedImage decoded = DecodeTiff(test::TiffFile(picture, c.options));
            EXPECT_EQ(decoded.Raster.BitCount(), 1);
            EXPECT_EQ(test::InkMap(decoded.Raster), test::InkMap(picture));
        }
    }

    TEST(TiffDecoder, GreyPalettedAndColourPagesKeepTheirColours)
    {
        const RasterImage picture = test::Picture(Colours);
        struct Case {
            std::string name;
            TiffOptions options;
            int bitCount;
            // Grey kinds are checked against the red byte, the others against the full colour.
            std::int32_t (*expected)(char);
        };
        // Tiling is set beforehand because Options takes no tile size. As above, the page is
        // smaller than its one tile, here with three bytes per pixel.
        TiffOptions tiledRgb = Options(TiffKind::Rgb8, TiffCompression::Deflate);
        tiledRgb.TileSize = 16;
        // Sixteen-bit samples must come down to 8 bits without shifting a level. MinIsWhite8
        // shares its expected colours with Grey8, so its inverted scale has to be undone, and
        // Cmyk8 must return to the exact RGB colours, dark grey included.
        const std::vector<Case> cases = {
            { "Grey8", Options(TiffKind::Grey8, TiffCompression::Lzw), 8, ExpectedGrey },
            { "Grey16", Options(TiffKind::Grey16), 8, ExpectedGrey },
            { "MinIsWhite8", Options(TiffKind::MinIsWhite8, TiffCompression::PackBits), 8,
                ExpectedGrey },
            { "Palette4", Options(TiffKind::Palette4), 4, Expected },
            { "Palette8", Options(TiffKind::Palette8, TiffCompression::Deflate), 8, Expected },
            { "Rgb8", Options(TiffKind::Rgb8, TiffCompression::Lzw), 24, Expected },
            { "Rgb16", Options(TiffKind::Rgb16), 24, Expected },
            { "Rgba8Opaque", Options(TiffKind::Rgba8), 24, Expected },
            { "Cmyk8", Options(TiffKind::Cmyk8, TiffCompression::Lzw), 24, Expected },
            { "TiledRgb", tiledRgb, 24, Expected },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const DecodedImage decoded = DecodeTiff(test::TiffFile(picture, c.options));
            EXPECT_EQ(decoded.Raster.BitCount(), c.bitCount);
            EXPECT_EQ(test::PixelColours(decoded.Raster), ExpectedColours(c.expected));
        }
    }

    TEST(TiffDecoder, FourBitGreyKeepsSixteenLevels)
    {
        const DecodedImage decoded
            = DecodeTiff(test::TiffFile(test::Picture(Colours), Options(TiffKind::Grey4)));
        EXPECT_EQ(decoded.Raster.BitCount(), 4);
        // Four bits address 16 entries, and the palette must hold the full ramp although the page
        // uses just a few levels.
        EXPECT_EQ(decoded.Raster.Palette().size(), 16u);
        // 0x10 is stored as level 1 of 15, which reads back as 0x11.
        auto fourBit = [](char c) {
            // The shift keeps the upper four bits and 17 spreads them over the 8-bit range, so
            // 0xFF gives 15 * 17 = 255 and white stays white.
            return Grey(static_cast<std::uint8_t>((ExpectedGrey(c) & 0xFF) >> 4) * 17);
        };
        EXPECT_EQ(test::PixelColours(decoded.Raster), ExpectedColours(fourBit));
        // Column 2 of the first row is a 'g', the one colour here that four bits cannot keep
        // exactly.
        EXPECT_EQ(test::ColourAt(decoded.Raster, 2, 0), Grey(0x11));
    }

    TEST(TiffDecoder, AlphaIsLaidOverWhite)
    {
        const RasterImage picture = test::Picture({ "####" });
        TiffOptions options = Options(TiffKind::Rgba8);
        // There is one value per pixel: opaque, clear, half and opaque. Over white, black at alpha
        // 128 becomes 255 - 128 = 127.
        options.Alpha = { 255, 0, 128, 255 };
        const DecodedImage decoded = DecodeTiff(test::TiffFile(picture, options));
        EXPECT_EQ(test::ColourAt(decoded.Raster, 0, 0), Black);
        EXPECT_EQ(test::ColourAt(decoded.Raster, 1, 0), White);
        EXPECT_EQ(test::ColourAt(decoded.Raster, 2, 0), Grey(127));
    }

    TEST(TiffDecoder, JpegCompressedYCbCrGoesThroughLibtiffsOwnConversion)
    {
        // Blocks of 16 pixels, so that the lossy compression keeps each block's colour close.
        std::vector<std::string> rows;
        // The 32 by 32 page has four flat blocks: black and red above, white and blue below.
        for (int y = 0; y < 32; ++y)
            rows.push_back(
                std::string(16, y < 16 ? '#' : '.') + std::string(16, y < 16 ? 'r' : 'b'));
        const DecodedImage decoded
            = DecodeTiff(test::TiffFile(test::Picture(rows), Options(TiffKind::YCbCrJpeg)));
        ASSERT_EQ(decoded.Raster.BitCount(), 24);
        // The colours are compared channel by channel, with a difference of up to 12 allowed in
        // each. A red of 0xF3 still passes for 0xFF, while 0xF2, which is 13 away, does not.
        auto near = [](std::int32_t a, std::int32_t b) {
            for (int shift : { 0, 8, 16 })
                if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 12)
                    return false;
            return true;
        };
        // The samples lie in the middle of the blocks, away from the edges where JPEG compression
        // can mix neighbouring colours.
        EXPECT_TRUE(near(test::ColourAt(decoded.Raster, 8, 8), Black));
        EXPECT_TRUE(near(test::ColourAt(decoded.Raster, 24, 8), Red));
        EXPECT_TRUE(near(test::ColourAt(decoded.Raster, 8, 24), White));
        EXPECT_TRUE(near(test::ColourAt(decoded.Raster, 24, 24), Blue));
    }

    TEST(TiffDecoder, LargeBilevelPageStaysPacked)
    {
        std::mt19937 rng(7);
        // A width of 1203 is 150 whole bytes and three bits, so the rows of this larger page end
        // in a part-filled byte as well. The fixed seed makes the generator give the same sequence
        // on each run.
        const RasterImage picture = test::ToOneBit(test::RandomPicture(rng, 1203, 801), 1);
        const DecodedImage decoded = DecodeTiff(
            test::TiffFile(picture, Options(TiffKind::MinIsWhite1, TiffCompression::Group4)));
        EXPECT_EQ(decoded.Raster.BitCount(), 1);
        // The stride must be that of a 1-bit row, which shows that the page was not kept in a
        // wider form.
        EXPECT_EQ(decoded.Raster.Stride(), RasterImage::StrideFor(1203, 1));
        EXPECT_EQ(test::InkMap(decoded.Raster), test::InkMap(picture));
    }

    TEST(TiffDecoder, HeaderLookMatchesTheDecodedPage)
    {
        const RasterImage picture = test::Picture(Colours);
        // These kinds decode to 1, 4, 8 and 24 bits, one for each depth the tests here expect.
        for (TiffKind kind :
            { TiffKind::MinIsBlack1, TiffKind::Grey4, TiffKind::Palette8, TiffKind::Cmyk8 }) {
            const auto bytes = test::TiffFile(picture, Options(kind));
            // Each file gets its own source for the header, while the page is decoded separately
            // from the same bytes, so the two results can be compared.
            MemorySource source(bytes);
            const PictureInfo info = ReadTiffInfo(source);
            const DecodedImage decoded = DecodeTiff(bytes);
            EXPECT_EQ(info.Width, decoded.Raster.Width());
            EXPECT_EQ(info.Height, decoded.Raster.Height());
            EXPECT_EQ(info.BitCount, decoded.Raster.BitCount());
        }
        EXPECT_TRUE(LooksLikeTiff(test::TiffFile(picture)));
        EXPECT_FALSE(LooksLikeTiff(test::PngFile(picture)));
    }

} // namespace
} // namespace rastrel
