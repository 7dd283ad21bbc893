// JPEG pictures: grey stays 8 bits with a grey palette, colour and CMYK (plain and Adobe's
// inverted form) become 24 bits of the right colours, within what the lossy coding keeps.
#include "common/error.h"
#include "formats/decode_jpeg.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace rastrel {
namespace {

    using test::JpegKind;
    using test::JpegOptions;

    // Solid blocks of 16 x 16 pixels: black, red / blue, white.
    RasterImage Blocks()
    {
        std::vector<std::string> rows;
        // Rows 0 to 15 are 16 black then 16 red pixels, rows 16 to 31 are 16 blue then 16 white.
        // JPEG with colour halved in both directions codes units of 16 by 16 pixels, so even then
        // no unit mixes two blocks.
        for (int y = 0; y < 32; ++y)
            rows.push_back(
                std::string(16, y < 16 ? '#' : 'b') + std::string(16, y < 16 ? 'r' : '.'));
        return test::Picture(rows);
    }

    bool Near(std::int32_t a, std::int32_t b)
    {
        // Compares the three channels one at a time, as a difference of the packed values would
        // let one channel hide another. A difference of 12 still passes: 0x000000 is near 0x0C0C0C
        // but not 0x0D0D0D. Bits above the lowest 24 are ignored.
        for (int shift : { 0, 8, 16 })
            if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 12)
                return false;
        return true;
    }

    // The colour at the centre of each block, which the coding keeps closest.
    void ExpectBlocks(const RasterImage& raster, std::int32_t topRight, std::int32_t bottomLeft)
    {
        // Blocks are 16 pixels wide, so their centres lie at 8 and at 16 + 8 = 24 in both
        // directions. Failures print the colour in hexadecimal to show the channels apart.
        EXPECT_TRUE(Near(test::ColourAt(raster, 8, 8), Black))
            << std::hex << test::ColourAt(raster, 8, 8);
        EXPECT_TRUE(Near(test::ColourAt(raster, 24, 8), topRight))
            << std::hex << test::ColourAt(raster, 24, 8);
        EXPECT_TRUE(Near(test::ColourAt(raster, 8, 24), bottomLeft))
            << std::hex << test::ColourAt(raster, 8, 24);
        EXPECT_TRUE(Near(test::ColourAt(raster, 24, 24), White))
            << std::hex << test::ColourAt(raster, 24, 24);
    }

    TEST(JpegDecoder, ColourAndCmykBecomeTwentyFourBits)
    {
        struct Case {
            std::string name;
            JpegKind kind;
            bool adobe;
            bool progressive;
        };
        // Both CMYK cases expect the same colours, so the decoder has to undo the inversion in the
        // Adobe form and must not apply it to the plain one.
        for (const Case& c : std::vector<Case> { { "Rgb", JpegKind::Rgb, false, false },
                 { "RgbProgressive", JpegKind::Rgb, false, true },
                 { "CmykAdobeInverted", JpegKind::Cmyk, true, false },
                 { "CmykPlain", JpegKind::Cmyk, false, false } }) {
            SCOPED_TRACE(c.name);
            JpegOptions options;
            options.Kind = c.kind;
            options.AdobeMarker = c.adobe;
            options.Progressive = c.progressive;
            const DecodedImage decoded = DecodeJpeg(test::JpegFile(Blocks(), options));
            // Stops the test here on a wrong depth, before the colours are looked at.
            ASSERT_EQ(decoded.Raster.BitCount(), 24);
            ExpectBlocks(decoded.Raster, Red, Blue);
        }
    }

    TEST(JpegDecoder, GreyStaysEightBitsWithAGreyPalette)
    {
        JpegOptions options;
        options.Kind = JpegKind::Grey;
        const DecodedImage decoded = DecodeJpeg(test::JpegFile(Blocks(), options));
        ASSERT_EQ(decoded.Raster.BitCount(), 8);
        EXPECT_EQ(decoded.Raster.GetColors(0), Black);
        EXPECT_EQ(decoded.Raster.GetColors(255), White);
        // Entry 16 has 16 in each channel. Together with the two ends this checks that a level
        // serves directly as its palette index.
        EXPECT_EQ(decoded.Raster.GetColors(16), 0x101010);
        // The fixture takes the red byte as the level: red is white, blue black.
        ExpectBlocks(decoded.Raster, White, Black);
    }

    TEST(JpegDecoder, HeaderLookMatchesTheDecodedPicture)
    {
        for (JpegKind kind : { JpegKind::Grey, JpegKind::Rgb, JpegKind::Cmyk }) {
            JpegOptions options;
            options.Kind = kind;
            const auto bytes = test::JpegFile(Blocks(), options);
            MemorySource source(bytes);
            const PictureInfo info = ReadJpegInfo(source);
            EXPECT_EQ(info.Width, 32);
            EXPECT_EQ(info.Height, 32);
            // Comparing with the decoded depth, rather than a fixed number, keeps the header
            // reader and the decoder in agreement for each kind: 8 bits for grey, 24 for the
            // others.
            EXPECT_EQ(info.BitCount, DecodeJpeg(bytes).Raster.BitCount());
        }
        EXPECT_TRUE(LooksLikeJpeg(test::JpegFile(Blocks())));
        EXPECT_FALSE(LooksLikeJpeg(test::PngFile(Blocks())));
    }

} // namespace
} // namespace rastrel
