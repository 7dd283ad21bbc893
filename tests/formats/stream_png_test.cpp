// PNG files read through a source that hands out a few bytes at a time: the same raster as from
// memory with every row delivered once, plain and interlaced; cut files failing with the text
// they fail with in memory; and a source that cannot be read failing with its own error.
#include "common/error.h"
#include "formats/decode_png.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <random>

namespace rastrel {
namespace {

    using test::PngKind;
    using test::PngOptions;

    const RasterImage& Drawing()
    {
        static const RasterImage picture = [] {
            std::mt19937 rng(61);
            return test::RandomPicture(rng, 61, 47);
        }();
        return picture;
    }

    PngOptions Options(PngKind kind, int depth, bool interlaced)
    {
        PngOptions options;
        options.Kind = kind;
        options.BitDepth = depth;
        options.Interlaced = interlaced;
        options.PixelsPerMetre = 11811;
        if (kind == PngKind::GreyAlpha || kind == PngKind::Rgba) {
            std::mt19937 rng(depth);
            options.Alpha.resize(static_cast<std::size_t>(Drawing().Width()) * Drawing().Height());
            for (std::uint8_t& alpha : options.Alpha)
                alpha = static_cast<std::uint8_t>(rng());
        }
        return options;
    }

    struct Case {
        std::string name;
        PngOptions options;
    };

    // Every conversion: rows straight from libpng, 2-bit rows widened, alpha over white; each
    // plain and interlaced, since an interlaced file holds its even rows and streams the odd ones.
    std::vector<Case> Cases()
    {
        const struct {
            std::string name;
            PngKind kind;
            int depth;
        } kinds[] = {
            { "Grey1", PngKind::Grey, 1 },
            { "Grey2", PngKind::Grey, 2 },
            { "Grey8", PngKind::Grey, 8 },
            { "Grey16", PngKind::Grey, 16 },
            { "GreyAlpha8", PngKind::GreyAlpha, 8 },
            { "Palette4", PngKind::Palette, 4 },
            { "Rgb8", PngKind::Rgb, 8 },
            { "Rgba16", PngKind::Rgba, 16 },
        };
        std::vector<Case> cases;
        for (const auto& kind : kinds)
            for (bool interlaced : { false, true })
                cases.push_back({ kind.name + (interlaced ? "Interlaced" : ""),
                    Options(kind.kind, kind.depth, interlaced) });
        return cases;
    }

    TEST(PngRows, TinyWindowsGiveTheRasterFromMemoryEveryRowOnce)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.name);
            const test::Bytes bytes = test::PngFile(Drawing(), c.options);
            const DecodedImage whole = DecodePng(bytes);
            const test::StreamedRows streamed = test::ReadInTinyWindows(ReadPngRows, bytes);
            EXPECT_TRUE(streamed.EveryRowOnce);
            EXPECT_TRUE(test::SameRows(streamed.Raster, whole.Raster));
            EXPECT_EQ(streamed.Raster.Palette(), whole.Raster.Palette());
            EXPECT_EQ(streamed.Dpi, whole.Dpi);
            EXPECT_EQ(streamed.Dpi, (Resolution { 300, 300 }));
        }
        // Lossless colour reads back exactly, so the comparison above is not between two
        // equally wrong pictures.
        const test::Bytes rgbFile = test::PngFile(Drawing(), Options(PngKind::Rgb, 8, true));
        test::TinyWindowSource rgb(rgbFile);
        RasterSink sink;
        ReadPngRows(rgb, sink);
        EXPECT_EQ(test::PixelColours(sink.Take()), test::PixelColours(Drawing()));
    }

    TEST(PngRows, CutFilesFailAsTheyDoInMemory)
    {
        for (const Case& c : Cases()) {
            const test::Bytes good = test::PngFile(Drawing(), c.options);
            for (std::size_t keep : { std::size_t { 20 }, good.size() / 2, good.size() - 1 }) {
                SCOPED_TRACE(c.name + " cut to " + std::to_string(keep));
                const test::Bytes cut(
                    good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
                test::TinyWindowSource source(cut);
                RasterSink sink;
                const std::string expected = "not a readable PNG picture (the file ends early)";
                EXPECT_EQ(test::ErrorText([&] { ReadPngRows(source, sink); }), expected);
                EXPECT_EQ(test::ErrorText([&] { DecodePng(cut); }), expected);
            }
        }
    }

    // The source's own error reaches the caller through libpng's read callback, at the header and
    // in the rows.
    TEST(PngRows, ASourceThatCannotBeReadFailsWithItsOwnError)
    {
        const test::Bytes bytes = test::PngFile(Drawing(), Options(PngKind::Grey, 1, false));
        for (std::uint64_t limit : { std::uint64_t { 12 }, std::uint64_t { bytes.size() / 2 } }) {
            SCOPED_TRACE(limit);
            test::TinyWindowSource source(bytes, 7, limit);
            RasterSink sink;
            EXPECT_EQ(test::ErrorText([&] { ReadPngRows(source, sink); }), test::DiskGoneText);
        }
    }

} // namespace
} // namespace rastrel
