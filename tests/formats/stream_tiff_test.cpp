// TIFF pages read as a stream: through a source of 7-byte windows that is not in memory, so that
// libtiff's reads of the directory, strips and tiles cross every window boundary. Every layout
// gives the raster it gives from memory with each row delivered once; sample planes stored apart
// give their colours; a cut file fails as from memory, and a source that cannot read stops the
// reading with its own error.
#include "common/error.h"
#include "formats/decode_tiff.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::TiffCompression;
    using test::TiffKind;
    using test::TiffOptions;

    void Put(Bytes& bytes, std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // An uncompressed 8-bit RGB page, little-endian, its red, green and blue planes stored apart
    // in strips of one row: `planes[s][y][x]`. Each strip claims `claimed` bytes when given.
    Bytes PlanarRgb(const std::vector<std::vector<std::vector<std::uint8_t>>>& planes,
        std::optional<std::uint32_t> claimed = {})
    {
        const auto height = static_cast<std::uint32_t>(planes[0].size());
        const auto width = static_cast<std::uint32_t>(planes[0][0].size());
        const std::uint32_t strips = 3 * height;
        Bytes bytes = { 'I', 'I', 42, 0 };
        Put(bytes, 0, 4); // the directory's offset, set below
        std::vector<std::uint32_t> offsets;
        for (const auto& plane : planes)
            for (const auto& row : plane) {
                offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
                bytes.insert(bytes.end(), row.begin(), row.end());
            }
        const auto bitsAt = static_cast<std::uint32_t>(bytes.size());
        for (int s = 0; s < 3; ++s)
            Put(bytes, 8, 2);
        const auto offsetsAt = static_cast<std::uint32_t>(bytes.size());
        for (std::uint32_t offset : offsets)
            Put(bytes, offset, 4);
        const auto countsAt = static_cast<std::uint32_t>(bytes.size());
        for (std::uint32_t s = 0; s < strips; ++s)
            Put(bytes, claimed.value_or(width), 4);
        const auto directory = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes[4 + static_cast<std::size_t>(i)]
                = static_cast<std::uint8_t>(directory >> (8 * i));
        struct Entry {
            std::uint16_t tag;
            std::uint16_t type; // 3 SHORT, 4 LONG
            std::uint32_t count;
            std::uint32_t value;
        };
        const std::vector<Entry> entries = { { 256, 4, 1, width }, { 257, 4, 1, height },
            { 258, 3, 3, bitsAt }, { 259, 3, 1, 1 }, { 262, 3, 1, 2 },
            { 273, 4, strips, offsetsAt }, { 277, 3, 1, 3 }, { 278, 4, 1, 1 },
            { 279, 4, strips, countsAt }, { 284, 3, 1, 2 } };
        Put(bytes, static_cast<std::uint32_t>(entries.size()), 2);
        for (const Entry& e : entries) {
            Put(bytes, e.tag, 2);
            Put(bytes, e.type, 2);
            Put(bytes, e.count, 4);
            Put(bytes, e.value, e.type == 3 && e.count == 1 ? 2 : 4);
            if (e.type == 3 && e.count == 1)
                Put(bytes, 0, 2);
        }
        Put(bytes, 0, 4);
        return bytes;
    }

    // Black, white, a dark grey, red and blue, on rows that fill no whole byte.
    const std::vector<std::string> Colours = {
        "#.g.r.b.#..#.",
        "##..gg..rrbb.",
        ".............",
        "#.#.#.#.#.#.#",
        ".b.r.g.#####.",
        "rrggbb##..##.",
        "#.g.r.b.#..#.",
    };

    TiffOptions Options(TiffKind kind, TiffCompression compression, std::uint32_t rowsPerStrip = 0,
        std::uint32_t tileSize = 0)
    {
        TiffOptions options = test::TiffOf(kind, compression);
        options.RowsPerStrip = rowsPerStrip;
        options.TileSize = tileSize;
        return options;
    }

    struct Case {
        std::string name;
        Bytes file;
    };

    std::vector<Case> Cases()
    {
        const RasterImage picture = test::Picture(Colours);
        auto file = [&](TiffOptions options) { return test::TiffFile(picture, options); };
        TiffOptions rgba = Options(TiffKind::Rgba8, TiffCompression::Lzw, 2);
        // One coverage a pixel, repeating a few levels.
        const std::uint8_t levels[] = { 255, 0, 128, 7 };
        rgba.Alpha.resize(static_cast<std::size_t>(picture.Width()) * picture.Height());
        for (std::size_t i = 0; i < rgba.Alpha.size(); ++i)
            rgba.Alpha[i] = levels[i % 4];
        return {
            { "BilevelGroup4OneStrip",
                file(Options(TiffKind::MinIsWhite1, TiffCompression::Group4)) },
            { "BilevelGroup3Strips",
                file(Options(TiffKind::MinIsBlack1, TiffCompression::Group3, 3)) },
            { "Grey8LzwStrips", file(Options(TiffKind::Grey8, TiffCompression::Lzw, 2)) },
            { "Grey16", file(Options(TiffKind::Grey16, TiffCompression::None)) },
            { "MinIsWhite8PackBits",
                file(Options(TiffKind::MinIsWhite8, TiffCompression::PackBits, 1)) },
            { "Grey2", file(Options(TiffKind::Grey2, TiffCompression::None)) },
            { "Palette4Deflate", file(Options(TiffKind::Palette4, TiffCompression::Deflate, 3)) },
            { "Rgb8LzwStrips", file(Options(TiffKind::Rgb8, TiffCompression::Lzw, 3)) },
            { "Rgba8WithAlpha", file(rgba) },
            { "Rgb16", file(Options(TiffKind::Rgb16, TiffCompression::Deflate)) },
            { "Cmyk8", file(Options(TiffKind::Cmyk8, TiffCompression::Lzw, 2)) },
            { "RgbTiles", file(Options(TiffKind::Rgb8, TiffCompression::Deflate, 0, 16)) },
            { "BilevelTiles", file(Options(TiffKind::MinIsWhite1, TiffCompression::Lzw, 0, 16)) },
            // libtiff's own RGBA conversion.
            { "YCbCrJpeg", file(Options(TiffKind::YCbCrJpeg, TiffCompression::None)) },
            { "PlanarRgb",
                PlanarRgb({ { { 0, 255, 16, 200 }, { 1, 2, 3, 4 }, { 9, 9, 9, 9 } },
                    { { 0, 255, 32, 100 }, { 5, 6, 7, 8 }, { 9, 0, 9, 0 } },
                    { { 0, 255, 48, 0 }, { 250, 251, 252, 253 }, { 0, 0, 9, 9 } } }) },
        };
    }

    TEST(TiffStream, EveryLayoutGivesTheRasterFromMemoryWithEachRowOnce)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.name);
            const DecodedImage whole = DecodeTiff(c.file);
            test::TinyWindowSource source(c.file);
            test::CountingSink sink;
            const std::optional<Resolution> dpi = ReadTiffRows(source, sink);
            EXPECT_TRUE(sink.EveryRowOnce());
            const RasterImage streamed = sink.Take();
            ASSERT_EQ(streamed.Height(), whole.Raster.Height());
            EXPECT_EQ(streamed.BitCount(), whole.Raster.BitCount());
            EXPECT_EQ(streamed.Palette(), whole.Raster.Palette());
            EXPECT_EQ(test::PixelColours(streamed), test::PixelColours(whole.Raster));
            EXPECT_EQ(dpi, whole.Dpi);
        }
    }

    TEST(TiffStream, PlanesStoredApartGiveTheirColours)
    {
        const Bytes file = PlanarRgb({ { { 0, 255, 16 }, { 200, 1, 2 } },
            { { 0, 255, 32 }, { 100, 3, 4 } }, { { 0, 255, 48 }, { 0, 5, 6 } } });
        test::TinyWindowSource source(file);
        RasterSink sink;
        ReadTiffRows(source, sink);
        const RasterImage raster = sink.Take();
        ASSERT_EQ(raster.BitCount(), 24);
        const std::vector<std::vector<std::int32_t>> expected = {
            { ColourValue(0, 0, 0), ColourValue(255, 255, 255), ColourValue(16, 32, 48) },
            { ColourValue(200, 100, 0), ColourValue(1, 3, 5), ColourValue(2, 4, 6) },
        };
        EXPECT_EQ(test::PixelColours(raster), expected);
    }

    TEST(TiffStream, CutFilesFailAsFromMemory)
    {
        for (const Case& c : Cases()) {
            // The builders write the directory last: cuts in it, and past it into the pixels.
            for (std::size_t keep : { c.file.size() / 2, c.file.size() - 20, std::size_t { 40 } }) {
                SCOPED_TRACE(c.name + " cut to " + std::to_string(keep));
                const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(keep));
                const std::string fromMemory = test::ErrorText([&] { DecodeTiff(cut); });
                test::TinyWindowSource source(cut);
                test::CountingSink sink;
                EXPECT_EQ(test::ErrorText([&] { ReadTiffRows(source, sink); }), fromMemory);
            }
        }
    }

    // A strip that runs past the end of the file fails in the words libtiff uses for a file in
    // memory, not in the other words it has for a file it reads.
    TEST(TiffStream, AStripPastTheEndFailsInTheWordsOfAFileInMemory)
    {
        const Bytes file = PlanarRgb({ { { 1, 2 } }, { { 3, 4 } }, { { 5, 6 } } }, 1000);
        const std::string expected = "not a readable TIFF picture (Read error on strip 0; got "
            + std::to_string(file.size() - 8) + " bytes, expected 1000)";
        EXPECT_EQ(test::ErrorText([&] { DecodeTiff(file); }), expected);
        test::TinyWindowSource source(file);
        test::CountingSink sink;
        EXPECT_EQ(test::ErrorText([&] { ReadTiffRows(source, sink); }), expected);
    }

    TEST(TiffStream, ASourceThatCannotReadStopsWithItsOwnError)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.name);
            test::TinyWindowSource source(c.file, 7, c.file.size() / 2);
            test::CountingSink sink;
            EXPECT_EQ(test::ErrorText([&] { ReadTiffRows(source, sink); }), test::DiskGoneText);
        }
    }

} // namespace
} // namespace rastrel

namespace rastrel {
namespace {

    // Points the last entry of a little-endian classic TIFF's tile offsets past the end of the
    // file, as a file cut short after its directory was written.
    test::Bytes WithLastTileMissing(test::Bytes file)
    {
        auto field = [&](std::size_t at, int bytes) {
            std::uint32_t value = 0;
            for (int i = 0; i < bytes; ++i)
                value |= std::uint32_t { file.at(at + i) } << (8 * i);
            return value;
        };
        const std::uint32_t ifd = field(4, 4);
        const std::uint32_t entries = field(ifd, 2);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::size_t entry = ifd + 2 + 12 * i;
            if (field(entry, 2) != 324) // TileOffsets
                continue;
            const std::uint32_t count = field(entry + 4, 4);
            const std::size_t last = count == 1 ? entry + 8 : field(entry + 8, 4) + 4 * (count - 1);
            const auto past = static_cast<std::uint32_t>(file.size() + 1000);
            for (int b = 0; b < 4; ++b)
                file.at(last + b) = static_cast<std::uint8_t>(past >> (8 * b));
            return file;
        }
        ADD_FAILURE() << "no tile offsets";
        return file;
    }

    // A tiled page that only libtiff's RGBA conversion reads: a tile the file does not hold is a
    // file that cannot be read, not a picture with a hole of leftover pixels.
    TEST(TiffStream, ATileOutsideTheFileIsRefusedOnTheRgbaRoad)
    {
        test::TiffOptions options = test::TiffOf(test::TiffKind::YCbCrJpeg);
        options.TileSize = 16;
        const test::Bytes whole = test::TiffFile(
            test::Picture({ "#.#.#.#.#.#.#.#.#.#.", "..##..##..##..##..##" }), options);
        ASSERT_EQ(test::ErrorText([&] { DecodeTiff(whole); }), "no error");
        const test::Bytes cut = WithLastTileMissing(whole);
        EXPECT_NE(test::ErrorText([&] { DecodeTiff(cut); }), "no error");
        test::TinyWindowSource source(cut);
        test::CountingSink sink;
        EXPECT_NE(test::ErrorText([&] { ReadTiffRows(source, sink); }), "no error");
    }

} // namespace
} // namespace rastrel
