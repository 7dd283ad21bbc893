// PNG pictures of every colour type and depth, plain and interlaced, each read from memory and
// through a source that hands out a few bytes at a time: the depth the reader gives, the colours
// through the palette, transparency laid over white, the resolution, and the same raster and
// header facts either way with each row delivered once (an interlaced file holds its even rows and
// streams the odd ones). Cut files fail with the same text either way; a source that cannot be
// read fails with its own error.
#include "common/error.h"
#include "formats/decode_png.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::PngKind;
    using test::PngOptions;
    using Colours = std::vector<std::vector<std::int32_t>>;

    std::int32_t Grey(unsigned level) { return static_cast<std::int32_t>(level * 0x010101); }

    // Random line work in black, a dark grey and red, larger than the colour rows.
    const RasterImage& Drawing()
    {
        static const RasterImage picture = [] {
            std::mt19937 rng(61);
            return test::RandomPicture(rng, 61, 47);
        }();
        return picture;
    }

    // The colours a picture of `kind` at `depth` reads back: exact for colour and palette
    // pictures; the red byte quantised to the depth for grey ones.
    Colours Expected(const RasterImage& picture, PngKind kind, int depth)
    {
        Colours rows;
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            rows.emplace_back();
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                const std::int32_t colour = test::ColourAt(picture, x, y);
                if (kind != PngKind::Grey && kind != PngKind::GreyAlpha) {
                    rows.back().push_back(colour);
                    continue;
                }
                const unsigned top = depth >= 8 ? 255 : (1u << depth) - 1;
                const unsigned stored = ((colour & 0xFF) * top + 127) / 255;
                rows.back().push_back(Grey((stored * 255 + top / 2) / top));
            }
        }
        return rows;
    }

    PngOptions Options(PngKind kind, int depth, bool interlaced)
    {
        PngOptions options;
        options.Kind = kind;
        options.BitDepth = depth;
        options.Interlaced = interlaced;
        options.PixelsPerMetre = 11811;
        return options;
    }

    // A picture and what it must read as; its colours are left unchecked where many alpha levels
    // compose them, and only the two sources are compared.
    using Case = test::ReaderCase;

    std::vector<Case> Cases()
    {
        std::vector<Case> cases;
        const Resolution at300 { 300, 300 };
        // Every colour type and depth, plain and interlaced, at 11811 pixels per metre.
        const struct {
            const char* name;
            PngKind kind;
            int depth;
            int bitCount;
        } kinds[] = {
            { "Grey1", PngKind::Grey, 1, 1 },
            { "Grey2", PngKind::Grey, 2, 4 },
            { "Grey4", PngKind::Grey, 4, 4 },
            { "Grey8", PngKind::Grey, 8, 8 },
            { "Grey16", PngKind::Grey, 16, 8 },
            { "GreyAlpha8", PngKind::GreyAlpha, 8, 8 },
            { "GreyAlpha16", PngKind::GreyAlpha, 16, 8 },
            { "Palette4", PngKind::Palette, 4, 4 },
            { "Palette8", PngKind::Palette, 8, 8 },
            { "Rgb8", PngKind::Rgb, 8, 24 },
            { "Rgb16", PngKind::Rgb, 16, 24 },
            { "Rgba8", PngKind::Rgba, 8, 24 },
            { "Rgba16", PngKind::Rgba, 16, 24 },
        };
        for (const auto& k : kinds)
            for (bool interlaced : { false, true }) {
                const std::string name = k.name + std::string(interlaced ? "Interlaced" : "");
                const PngOptions options = Options(k.kind, k.depth, interlaced);
                const RasterImage colours = test::ColourPicture();
                cases.push_back({ name, test::PngFile(colours, options),
                    { .BitCount = k.bitCount,
                        .Dpi = at300,
                        .Colours = Expected(colours, k.kind, k.depth) } });
                // The larger drawing, with a random coverage a pixel where there is alpha.
                PngOptions drawn = options;
                if (k.kind == PngKind::GreyAlpha || k.kind == PngKind::Rgba) {
                    std::mt19937 rng(static_cast<unsigned>(k.depth));
                    drawn.Alpha.resize(
                        static_cast<std::size_t>(Drawing().Width()) * Drawing().Height());
                    for (std::uint8_t& alpha : drawn.Alpha)
                        alpha = static_cast<std::uint8_t>(rng());
                }
                cases.push_back({ name + "Drawing", test::PngFile(Drawing(), drawn),
                    { .BitCount = k.bitCount,
                        .Dpi = at300,
                        .Colours = drawn.Alpha.empty() ? Expected(Drawing(), k.kind, k.depth)
                                                       : Colours {} } });
            }

        // A two-colour palette stays at 1 bit.
        const RasterImage twoColours = test::Picture({ "#..#.", ".##.#" });
        PngOptions palette1 = test::PngOf(PngKind::Palette);
        palette1.BitDepth = 1;
        cases.push_back({ "Palette1", test::PngFile(twoColours, palette1),
            { .BitCount = 1, .Ink = test::InkMap(twoColours) } });

        // Transparency is laid over white; a transparent grey and transparent palette entries
        // keep the picture indexed.
        const RasterImage ink = test::Picture({ "####" });
        for (const auto& [name, kind, depth] :
            { std::tuple { "GreyAlphaOverWhite", PngKind::GreyAlpha, 8 },
                { "GreyAlpha16OverWhite", PngKind::GreyAlpha, 16 },
                { "RgbaOverWhite", PngKind::Rgba, 8 } }) {
            PngOptions options = test::PngOf(kind);
            options.BitDepth = depth;
            options.Alpha = { 255, 0, 128, 255 };
            cases.push_back({ name, test::PngFile(ink, options),
                { .BitCount = kind == PngKind::Rgba ? 24 : 8,
                    .Colours = { { Black, White, Grey(127), Black } } } });
        }
        PngOptions transparentGrey = test::PngOf(PngKind::Grey);
        transparentGrey.BitDepth = 1;
        transparentGrey.TransparentGrey = 0;
        cases.push_back(
            { "TransparentBlack", test::PngFile(test::Picture({ "#.#" }), transparentGrey),
                { .BitCount = 1, .Ink = { "..." } } });
        PngOptions clearInk = test::PngOf(PngKind::Palette);
        clearInk.BitDepth = 2;
        clearInk.Alpha = { 0, 255, 255 };
        cases.push_back(
            { "TransparentPaletteEntry", test::PngFile(test::Picture({ "#.r" }), clearInk),
                { .BitCount = 4, .Colours = { { White, White, Red } } } });
        PngOptions opaque = test::PngOf(PngKind::Rgb);
        opaque.BitDepth = 16;
        cases.push_back({ "Rgb16Opaque", test::PngFile(test::Picture({ "#r" }), opaque),
            { .BitCount = 24, .Colours = { { Black, Red } } } });
        return cases;
    }

    TEST(PngReader, EveryPictureGivesItsDepthColoursAndResolutionThroughBothSources)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.Name);
            test::ExpectPicture(test::ReadBothWays(ReadPngRows, c.File), c.Picture);
        }
    }

    TEST(PngReader, HeaderFactsAreThoseOfThePictureThroughBothSources)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.Name);
            test::ExpectHeaderOfThePicture(ReadPngInfo, ReadPngRows, c.File);
        }
        EXPECT_TRUE(LooksLikePng(test::PngFile(test::ColourPicture())));
        EXPECT_FALSE(LooksLikePng(test::GifFile(test::ColourPicture())));
    }

    TEST(PngReader, CutFilesFailAlikeThroughBothSources)
    {
        for (const Case& c : Cases()) {
            const Bytes& good = c.File;
            for (std::size_t keep : { std::size_t { 20 }, good.size() / 2, good.size() - 1 }) {
                SCOPED_TRACE(c.Name + " cut to " + std::to_string(keep));
                const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
                EXPECT_EQ(test::ErrorBothWays(ReadPngRows, cut),
                    "not a readable PNG picture (the file ends early)");
                test::ErrorBothWays(ReadPngInfo, cut);
            }
        }
    }

    // The source's own error reaches the caller through libpng's read callback, at the header and
    // in the rows.
    TEST(PngReader, ASourceThatCannotBeReadFailsWithItsOwnError)
    {
        const Bytes bytes = test::PngFile(Drawing(), Options(PngKind::Grey, 1, false));
        for (std::uint64_t limit : { std::uint64_t { 12 }, std::uint64_t { bytes.size() / 2 } }) {
            SCOPED_TRACE(limit);
            EXPECT_EQ(test::ErrorFailingAt(ReadPngRows, bytes, limit), test::DiskGoneText);
        }
        EXPECT_EQ(test::ErrorFailingAt(ReadPngInfo, bytes, 12), test::DiskGoneText);
    }

} // namespace
} // namespace rastrel
