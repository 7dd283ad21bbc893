// PNG pictures of every colour type and depth: the depth the decoder gives, the colours through
// the palette, transparency laid over white, and interlaced files read like plain ones.
#include "common/error.h"
#include "formats/decode_png.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

    using test::PngKind;
    using test::PngOptions;

    // Thirteen columns by five rows is enough for each of the seven interlacing passes to hold
    // pixels; with four rows the third pass, which starts at the fifth row, would be empty. The
    // five colours also need a palette of more than 2 bits.
    const std::vector<std::string> Colours = {
        "#.g.r.b.#..#.",
        "##..gg..rrbb.",
        ".............",
        "#.#.#.#.#.#.#",
        ".b.r.g.######",
    };

    std::int32_t Grey(unsigned level) { return static_cast<std::int32_t>(level * 0x010101); }

    // The colours a picture of `kind` at `depth` reads back: exact for colour and palette
    // pictures; the red byte quantised to the depth for grey ones.
    std::vector<std::vector<std::int32_t>> Expected(PngKind kind, int depth)
    {
        const RasterImage picture = test::Picture(Colours);
        std::vector<std::vector<std::int32_t>> rows;
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            rows.emplace_back();
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                const std::int32_t colour = test::ColourAt(picture, x, y);
                // These kinds must give back the exact colour at 16 bits too, so the depth plays
                // no part for them.
                if (kind != PngKind::Grey && kind != PngKind::GreyAlpha) {
                    rows.back().push_back(colour);
                    continue;
                }
                // The top level is 1, 3 or 15 for the small depths. Sixteen bits count as 255,
                // because the decoder gives 8-bit grey and a level widened to 16 bits has to
                // return unchanged.
                const unsigned top = depth >= 8 ? 255 : (1u << depth) - 1;
                const unsigned stored = ((colour & 0xFF) * top + 127) / 255;
                // Level 16 at depth 4 is stored as (240 + 127) / 255 = 1 and reads back as (255 +
                // 7) / 15 = 17; at depth 2 it is stored as 0 and reads black.
                rows.back().push_back(Grey((stored * 255 + top / 2) / top));
            }
        }
        return rows;
    }

    TEST(PngDecoder, EveryColourTypeAndDepthPlainAndInterlaced)
    {
        struct Case {
            PngKind kind;
            int depth;
            int bitCount;
        };
        // Two-bit grey is expected in a 4-bit raster, 16-bit samples come down to 8 bits per
        // channel, and the alpha kinds give the same depth as their opaque counterparts.
        const std::vector<Case> cases = {
            { PngKind::Grey, 1, 1 },
            { PngKind::Grey, 2, 4 },
            { PngKind::Grey, 4, 4 },
            { PngKind::Grey, 8, 8 },
            { PngKind::Grey, 16, 8 },
            { PngKind::GreyAlpha, 8, 8 },
            { PngKind::GreyAlpha, 16, 8 },
            { PngKind::Palette, 4, 4 },
            { PngKind::Palette, 8, 8 },
            { PngKind::Rgb, 8, 24 },
            { PngKind::Rgb, 16, 24 },
            { PngKind::Rgba, 8, 24 },
            { PngKind::Rgba, 16, 24 },
        };
        const RasterImage picture = test::Picture(Colours);
        for (const Case& c : cases)
            for (bool interlaced : { false, true }) {
                SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " at "
                    + std::to_string(c.depth) + (interlaced ? " interlaced" : ""));
                PngOptions options;
                options.Kind = c.kind;
                options.BitDepth = c.depth;
                options.Interlaced = interlaced;
                const DecodedImage decoded = DecodePng(test::PngFile(picture, options));
                EXPECT_EQ(decoded.Raster.BitCount(), c.bitCount);
                // Expected takes no interlace flag, so the two passes of the inner loop are held
                // to the same pixels.
                EXPECT_EQ(test::PixelColours(decoded.Raster), Expected(c.kind, c.depth));
            }
    }

    TEST(PngDecoder, TwoColourPalettesStayAtOneBit)
    {
        PngOptions options;
        options.Kind = PngKind::Palette;
        options.BitDepth = 1;
        // Five columns leave three bits of each packed row unused. The comparison goes by ink, so
        // the order of the two palette entries is left open.
        const RasterImage picture = test::Picture({ "#..#.", ".##.#" });
        const DecodedImage decoded = DecodePng(test::PngFile(picture, options));
        EXPECT_EQ(decoded.Raster.BitCount(), 1);
        EXPECT_EQ(test::InkMap(decoded.Raster), test::InkMap(picture));
    }

    TEST(PngDecoder, TransparencyIsLaidOverWhite)
    {
        // With black in each pixel, the result depends on the alpha alone.
        const RasterImage ink = test::Picture({ "####" });
        const std::vector<std::uint8_t> alpha = { 255, 0, 128, 255 };
        struct Case {
            std::string name;
            PngKind kind;
            int depth;
        };
        for (const Case& c : std::vector<Case> { { "GreyAlpha", PngKind::GreyAlpha, 8 },
                 { "GreyAlpha16", PngKind::GreyAlpha, 16 }, { "Rgba", PngKind::Rgba, 8 } }) {
            SCOPED_TRACE(c.name);
            PngOptions options;
            options.Kind = c.kind;
            options.BitDepth = c.depth;
            options.Alpha = alpha;
            const DecodedImage decoded = DecodePng(test::PngFile(ink, options));
            // Black at alpha 128 lets through 255 - 128 = 127 of the white behind it, which gives
            // Grey(127). The 16-bit form must come to the same level as the 8-bit one.
            EXPECT_EQ(test::PixelColours(decoded.Raster),
                (std::vector<std::vector<std::int32_t>> { { Black, White, Grey(127), Black } }));
        }

        // A transparent grey, and transparent palette entries, keep the picture indexed.
        PngOptions grey;
        grey.BitDepth = 1;
        // Level 0 is black, so the ink itself is marked clear. It must read white while the raster
        // stays at 1 bit, which leaves no '#' in the ink map.
        grey.TransparentGrey = 0;
        const DecodedImage transparentBlack
            = DecodePng(test::PngFile(test::Picture({ "#.#" }), grey));
        EXPECT_EQ(transparentBlack.Raster.BitCount(), 1);
        EXPECT_EQ(test::InkMap(transparentBlack.Raster), (std::vector<std::string> { "..." }));

        PngOptions palette;
        palette.Kind = PngKind::Palette;
        palette.BitDepth = 2;
        // For a palette picture the alpha values belong to the palette entries rather than to the
        // pixels: the entry of the black ink is clear, and those of white and red are opaque.
        palette.Alpha = { 0, 255, 255 };
        const DecodedImage clearInk = DecodePng(test::PngFile(test::Picture({ "#.r" }), palette));
        // A 2-bit palette is widened to 4 bits, as 2-bit grey is.
        EXPECT_EQ(clearInk.Raster.BitCount(), 4);
        EXPECT_EQ(test::PixelColours(clearInk.Raster),
            (std::vector<std::vector<std::int32_t>> { { White, White, Red } }));

        // Without any transparency the 16-bit colours must come through unblended.
        PngOptions rgb;
        rgb.Kind = PngKind::Rgb;
        rgb.BitDepth = 16;
        const DecodedImage opaque = DecodePng(test::PngFile(test::Picture({ "#r" }), rgb));
        EXPECT_EQ(test::PixelColours(opaque.Raster),
            (std::vector<std::vector<std::int32_t>> { { Black, Red } }));
    }

    TEST(PngDecoder, HeaderLookMatchesTheDecodedPicture)
    {
        const RasterImage picture = test::Picture(Colours);
        // The three kinds decode to 8, 4 and 24 bits, so the header reader has to work out a
        // different depth each time.
        for (PngKind kind : { PngKind::Grey, PngKind::Palette, PngKind::Rgba }) {
            PngOptions options;
            options.Kind = kind;
            options.BitDepth = kind == PngKind::Palette ? 4 : 8;
            const auto bytes = test::PngFile(picture, options);
            // The source is made anew for each file, so the header is read from its start, and the
            // full decode below works from the bytes independently.
            MemorySource source(bytes);
            const PictureInfo info = ReadPngInfo(source);
            const DecodedImage decoded = DecodePng(bytes);
            EXPECT_EQ(info.Width, decoded.Raster.Width());
            EXPECT_EQ(info.Height, decoded.Raster.Height());
            EXPECT_EQ(info.BitCount, decoded.Raster.BitCount());
        }
        EXPECT_TRUE(LooksLikePng(test::PngFile(picture)));
        EXPECT_FALSE(LooksLikePng(test::GifFile(picture)));
    }

} // namespace
} // namespace rastrel
