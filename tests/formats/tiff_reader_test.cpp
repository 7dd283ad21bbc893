// TIFF pages of every kind and layout the reader takes, each read from memory and through a
// source of 7-byte windows that is not in memory, so that libtiff's reads of the directory, strips
// and tiles cross every window boundary: the depth, the palette that makes the pixels read right,
// the colours after alpha and CMYK, and the same raster and header facts either way with each row
// delivered once. A cut file fails alike either way; a source that cannot read stops the reading
// with its own error.
#include "common/error.h"
#include "formats/decode_tiff.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::TiffCompression;
    using test::TiffKind;
    using test::TiffOptions;
    using Colours = std::vector<std::vector<std::int32_t>>;

    std::int32_t Grey(unsigned level) { return static_cast<std::int32_t>(level * 0x010101); }

    // The colour each pixel of the colour rows must read as, for the forms that keep colours
    // exactly.
    std::int32_t Exact(char c)
    {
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
    std::int32_t RedAsGrey(char c) { return Grey(static_cast<std::uint8_t>(Exact(c))); }

    // At 4 bits 0x10 is stored as level 1 of 15, which reads back as 0x11.
    std::int32_t FourBitGrey(char c) { return Grey(((RedAsGrey(c) & 0xFF) >> 4) * 17); }

    // At 2 bits the red byte's top two bits are one of four levels.
    std::int32_t TwoBitGrey(char c) { return Grey(((RedAsGrey(c) & 0xFF) >> 6) * 85); }

    Colours ColoursOf(std::int32_t (*colour)(char))
    {
        Colours rows;
        for (const std::string& row : test::ColourRows()) {
            rows.emplace_back();
            for (char c : row)
                rows.back().push_back(colour(c));
        }
        return rows;
    }

    TiffOptions Options(TiffKind kind, TiffCompression compression = TiffCompression::None,
        std::uint32_t rowsPerStrip = 0, std::uint32_t tileSize = 0)
    {
        TiffOptions options = test::TiffOf(kind, compression);
        options.RowsPerStrip = rowsPerStrip;
        options.TileSize = tileSize;
        return options;
    }

    void Put(Bytes& bytes, std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    using Planes = std::vector<std::vector<std::vector<std::uint8_t>>>; // [sample][y][x]

    // An uncompressed 8-bit RGB page, little-endian, its red, green and blue planes stored apart
    // in strips of one row. Each strip claims `claimed` bytes when given; an orientation other than
    // 1 is written as the Orientation tag.
    Bytes PlanarRgb(const Planes& planes, std::optional<std::uint32_t> claimed = {},
        std::uint32_t orientation = 1)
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
        std::vector<Entry> entries = { { 256, 4, 1, width }, { 257, 4, 1, height },
            { 258, 3, 3, bitsAt }, { 259, 3, 1, 1 }, { 262, 3, 1, 2 },
            { 273, 4, strips, offsetsAt }, { 277, 3, 1, 3 }, { 278, 4, 1, 1 },
            { 279, 4, strips, countsAt }, { 284, 3, 1, 2 } };
        if (orientation != 1) // tags in ascending order
            entries.insert(entries.begin() + 6, { 274, 3, 1, orientation });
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

    Colours ColoursOf(const Planes& planes)
    {
        Colours rows(planes[0].size());
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < planes[0][y].size(); ++x)
                rows[y].push_back(ColourValue(planes[0][y][x], planes[1][y][x], planes[2][y][x]));
        return rows;
    }

    // A page and what it must read as. Pages whose colours are lossy or composed from many alpha
    // levels are only compared between the sources; the tests after the table check those forms.
    using Page = test::ReaderCase;

    // The ink of the colour rows at 1 bit; entry 0 carries the photometric meaning, the bits stay
    // as stored.
    Page Bilevel(std::string name, const TiffOptions& options)
    {
        const RasterImage picture = test::ColourPicture();
        const std::int32_t zero = options.Kind == TiffKind::MinIsWhite1 ? White : Black;
        return { std::move(name), test::TiffFile(picture, options),
            { .BitCount = 1, .Ink = test::InkMap(picture), .Entries = { { 0, zero } } } };
    }

    Page Coloured(
        std::string name, const TiffOptions& options, int bitCount, std::int32_t (*colour)(char))
    {
        return { std::move(name), test::TiffFile(test::ColourPicture(), options),
            { .BitCount = bitCount, .Colours = ColoursOf(colour) } };
    }

    Page Compared(std::string name, const TiffOptions& options, int bitCount)
    {
        return { std::move(name), test::TiffFile(test::ColourPicture(), options),
            { .BitCount = bitCount } };
    }

    std::vector<Page> Pages()
    {
        std::vector<Page> pages;
        // Bilevel pages stay at 1 bit with every compression.
        const std::pair<const char*, TiffKind> bilevel[]
            = { { "MinIsWhite", TiffKind::MinIsWhite1 }, { "MinIsBlack", TiffKind::MinIsBlack1 } };
        const std::pair<const char*, TiffCompression> compressions[] = {
            { "None", TiffCompression::None },
            { "PackBits", TiffCompression::PackBits },
            { "Lzw", TiffCompression::Lzw },
            { "Deflate", TiffCompression::Deflate },
            { "Group3", TiffCompression::Group3 },
            { "Group4", TiffCompression::Group4 },
        };
        for (const auto& [kindName, kind] : bilevel)
            for (const auto& [compressionName, compression] : compressions)
                pages.push_back(
                    Bilevel(std::string(kindName) + compressionName, Options(kind, compression)));

        // Strips, tiles, fill order and further pages give the same ink.
        auto layout = [&pages](std::string name, auto change) {
            TiffOptions options = Options(TiffKind::MinIsWhite1, TiffCompression::Group4);
            change(options);
            pages.push_back(Bilevel(std::move(name), options));
        };
        layout("OneRowPerStrip", [](TiffOptions& o) { o.RowsPerStrip = 1; });
        layout("TwoRowsPerStrip", [](TiffOptions& o) { o.RowsPerStrip = 2; });
        layout("Group3InStripsOfThree", [](TiffOptions& o) {
            o.Kind = TiffKind::MinIsBlack1;
            o.Compression = TiffCompression::Group3;
            o.RowsPerStrip = 3;
        });
        layout("Tiled", [](TiffOptions& o) { o.TileSize = 16; });
        layout("TiledLzw", [](TiffOptions& o) {
            o.TileSize = 16;
            o.Compression = TiffCompression::Lzw;
        });
        layout(
            "LeastSignificantBitFirst", [](TiffOptions& o) { o.LeastSignificantBitFirst = true; });
        layout("UncompressedLsbFirst", [](TiffOptions& o) {
            o.LeastSignificantBitFirst = true;
            o.Compression = TiffCompression::None;
        });
        layout("ThreePagesFirstRead", [](TiffOptions& o) { o.Pages = 3; });

        // A large page stays packed at 1 bit.
        std::mt19937 rng(7);
        const RasterImage large = test::ToOneBit(test::RandomPicture(rng, 1203, 801), 1);
        pages.push_back({ "LargeBilevel",
            test::TiffFile(large, Options(TiffKind::MinIsWhite1, TiffCompression::Group4)),
            { .BitCount = 1, .Ink = test::InkMap(large), .Entries = { { 0, White } } } });

        // Grey, palette and colour pages keep their colours.
        const TiffCompression lzw = TiffCompression::Lzw;
        const TiffCompression deflate = TiffCompression::Deflate;
        const TiffCompression packBits = TiffCompression::PackBits;
        pages.push_back(Coloured("Grey2", Options(TiffKind::Grey2), 4, TwoBitGrey));
        pages.push_back(Coloured("Grey4", Options(TiffKind::Grey4), 4, FourBitGrey));
        pages.push_back(Coloured("Grey8Lzw", Options(TiffKind::Grey8, lzw), 8, RedAsGrey));
        pages.push_back(Coloured("Grey8LzwStrips", Options(TiffKind::Grey8, lzw, 2), 8, RedAsGrey));
        pages.push_back(Coloured("Grey16", Options(TiffKind::Grey16), 8, RedAsGrey));
        pages.push_back(Coloured(
            "MinIsWhite8PackBits", Options(TiffKind::MinIsWhite8, packBits), 8, RedAsGrey));
        pages.push_back(Coloured("MinIsWhite8PackBitsStrips",
            Options(TiffKind::MinIsWhite8, packBits, 1), 8, RedAsGrey));
        pages.push_back(Coloured("Palette4", Options(TiffKind::Palette4), 4, Exact));
        pages.push_back(
            Coloured("Palette4DeflateStrips", Options(TiffKind::Palette4, deflate, 3), 4, Exact));
        pages.push_back(
            Coloured("Palette8Deflate", Options(TiffKind::Palette8, deflate), 8, Exact));
        pages.push_back(Coloured("Rgb8Lzw", Options(TiffKind::Rgb8, lzw), 24, Exact));
        pages.push_back(Coloured("Rgb8LzwStrips", Options(TiffKind::Rgb8, lzw, 3), 24, Exact));
        pages.push_back(Coloured("Rgb16", Options(TiffKind::Rgb16), 24, Exact));
        pages.push_back(Coloured("Rgb16Deflate", Options(TiffKind::Rgb16, deflate), 24, Exact));
        pages.push_back(Coloured("Rgba8Opaque", Options(TiffKind::Rgba8), 24, Exact));
        pages.push_back(Coloured("Cmyk8Lzw", Options(TiffKind::Cmyk8, lzw), 24, Exact));
        pages.push_back(Coloured("Cmyk8LzwStrips", Options(TiffKind::Cmyk8, lzw, 2), 24, Exact));
        pages.push_back(Coloured("TiledRgb", Options(TiffKind::Rgb8, deflate, 0, 16), 24, Exact));

        // Resolutions in either unit.
        TiffOptions inches = Options(TiffKind::Grey8);
        inches.Resolution = 300.0f;
        pages.push_back(Coloured("Grey8At300PerInch", inches, 8, RedAsGrey));
        pages.back().Picture.Dpi = Resolution { 300, 300 };
        TiffOptions centimetres = Options(TiffKind::MinIsWhite1);
        centimetres.Resolution = 118.11f;
        centimetres.ResolutionUnit = 3;
        pages.push_back(Bilevel("BilevelAt118PerCentimetre", centimetres));
        pages.back().Picture.Dpi = Resolution { 300, 300 };

        // Alpha of many levels across strips, and libtiff's own RGBA conversion.
        TiffOptions rgba = Options(TiffKind::Rgba8, lzw, 2);
        const std::uint8_t levels[] = { 255, 0, 128, 7 };
        rgba.Alpha.resize(test::ColourRows().size() * test::ColourRows()[0].size());
        for (std::size_t i = 0; i < rgba.Alpha.size(); ++i)
            rgba.Alpha[i] = levels[i % 4];
        pages.push_back(Compared("Rgba8WithAlpha", rgba, 24));
        pages.push_back(Compared("YCbCrJpeg", Options(TiffKind::YCbCrJpeg), 24));

        // Sample planes stored apart give their colours.
        const Planes planes = { { { 0, 255, 16, 200 }, { 1, 2, 3, 4 }, { 9, 9, 9, 9 } },
            { { 0, 255, 32, 100 }, { 5, 6, 7, 8 }, { 9, 0, 9, 0 } },
            { { 0, 255, 48, 0 }, { 250, 251, 252, 253 }, { 0, 0, 9, 9 } } };
        pages.push_back(
            { "PlanarRgb", PlanarRgb(planes), { .BitCount = 24, .Colours = ColoursOf(planes) } });
        return pages;
    }

    TEST(TiffReader, EveryPageGivesItsDepthAndPixelsThroughBothSources)
    {
        for (const Page& page : Pages()) {
            SCOPED_TRACE(page.Name);
            test::ExpectPicture(test::ReadBothWays(ReadTiffRows, page.File), page.Picture);
        }
    }

    TEST(TiffReader, HeaderFactsAreThoseOfThePageThroughBothSources)
    {
        for (const Page& page : Pages()) {
            SCOPED_TRACE(page.Name);
            test::ExpectHeaderOfThePicture(ReadTiffInfo, ReadTiffRows, page.File);
        }
        EXPECT_TRUE(LooksLikeTiff(test::TiffFile(test::ColourPicture())));
        EXPECT_FALSE(LooksLikeTiff(test::PngFile(test::ColourPicture())));
    }

    TEST(TiffReader, FourBitGreyKeepsSixteenLevels)
    {
        const test::WholePicture read = test::ReadBothWays(
            ReadTiffRows, test::TiffFile(test::ColourPicture(), Options(TiffKind::Grey4)));
        EXPECT_EQ(read.Raster.Palette().size(), 16u);
    }

    TEST(TiffReader, AlphaIsLaidOverWhite)
    {
        TiffOptions options = Options(TiffKind::Rgba8);
        options.Alpha = { 255, 0, 128, 255 };
        const test::WholePicture read
            = test::ReadBothWays(ReadTiffRows, test::TiffFile(test::Picture({ "####" }), options));
        EXPECT_EQ(
            test::PixelColours(read.Raster), (Colours { { Black, White, Grey(127), Black } }));
    }

    TEST(TiffReader, JpegCompressedYCbCrGoesThroughLibtiffsOwnConversion)
    {
        // Blocks of 16 pixels, so that the lossy compression keeps each block's colour close.
        std::vector<std::string> rows;
        for (int y = 0; y < 32; ++y)
            rows.push_back(
                std::string(16, y < 16 ? '#' : '.') + std::string(16, y < 16 ? 'r' : 'b'));
        const test::WholePicture read = test::ReadBothWays(
            ReadTiffRows, test::TiffFile(test::Picture(rows), Options(TiffKind::YCbCrJpeg)));
        ASSERT_EQ(read.Raster.BitCount(), 24);
        auto near = [](std::int32_t a, std::int32_t b) {
            for (int shift : { 0, 8, 16 })
                if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 12)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(test::ColourAt(read.Raster, 8, 8), Black));
        EXPECT_TRUE(near(test::ColourAt(read.Raster, 24, 8), Red));
        EXPECT_TRUE(near(test::ColourAt(read.Raster, 8, 24), White));
        EXPECT_TRUE(near(test::ColourAt(read.Raster, 24, 24), Blue));
    }

    TEST(TiffReader, CutFilesFailAlikeThroughBothSources)
    {
        for (const Page& page : Pages()) {
            const Bytes& file = page.File;
            // The builders write the directory last: cuts in it, and past it into the pixels.
            // Some pages still read (a first page's directory comes before the later pages', a
            // colour map or resolution after it); either way both sources must agree.
            for (std::size_t keep : { file.size() / 2, file.size() - 20, std::size_t { 40 } }) {
                SCOPED_TRACE(page.Name + " cut to " + std::to_string(keep));
                const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
                test::ErrorBothWays(ReadTiffRows, cut);
                test::ErrorBothWays(ReadTiffInfo, cut);
            }
        }
    }

    // A strip that runs past the end of the file fails in the words libtiff uses for a file in
    // memory, not in the other words it has for a file it reads.
    TEST(TiffReader, AStripPastTheEndFailsInTheWordsOfAFileInMemory)
    {
        const Bytes file = PlanarRgb({ { { 1, 2 } }, { { 3, 4 } }, { { 5, 6 } } }, 1000);
        EXPECT_EQ(test::ErrorBothWays(ReadTiffRows, file),
            "not a readable TIFF picture (Read error on strip 0; got "
                + std::to_string(file.size() - 8) + " bytes, expected 1000)");
    }

    // A little-endian field of a classic TIFF file.
    std::uint32_t Field(const Bytes& file, std::size_t at, int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t { file.at(at + static_cast<std::size_t>(i)) } << (8 * i);
        return value;
    }

    TEST(TiffReader, ASourceThatCannotReadStopsWithItsOwnError)
    {
        for (const Page& page : Pages()) {
            SCOPED_TRACE(page.Name);
            // Half-way, or where the first directory starts when that comes earlier, so that the
            // reading meets the failure before it has the page.
            const std::uint64_t failAt
                = std::min<std::uint64_t>(page.File.size() / 2, Field(page.File, 4, 4));
            EXPECT_EQ(test::ErrorFailingAt(ReadTiffRows, page.File, failAt), test::DiskGoneText);
            EXPECT_EQ(test::ErrorFailingAt(ReadTiffInfo, page.File, failAt), test::DiskGoneText);
        }
    }

    // Changes the last value of a tag's SHORT or LONG array in the first directory of a
    // little-endian classic TIFF, as in a file damaged after its directory was written.
    Bytes WithLastValue(
        Bytes file, std::uint16_t tag, const std::function<std::uint32_t(std::uint32_t)>& change)
    {
        auto field = [&file](std::size_t at, int bytes) { return Field(file, at, bytes); };
        const std::uint32_t ifd = field(4, 4);
        for (std::uint32_t i = 0; i < field(ifd, 2); ++i) {
            const std::size_t entry = ifd + 2 + 12 * i;
            if (field(entry, 2) != tag)
                continue;
            const std::uint32_t count = field(entry + 4, 4);
            const int width = field(entry + 2, 2) == 4 ? 4 : 2;
            const std::size_t values = count * width <= 4 ? entry + 8 : field(entry + 8, 4);
            const std::size_t last = values + (count - 1) * static_cast<std::size_t>(width);
            const std::uint32_t value = change(field(last, width));
            for (int b = 0; b < width; ++b)
                file.at(last + static_cast<std::size_t>(b))
                    = static_cast<std::uint8_t>(value >> (8 * b));
            return file;
        }
        ADD_FAILURE() << "no tag " << tag;
        return file;
    }

    // The last tile past the end of the file, as a file cut short after its directory was written.
    Bytes WithLastTileMissing(const Bytes& file)
    {
        const auto past = static_cast<std::uint32_t>(file.size() + 1000);
        return WithLastValue(file, 324, [past](std::uint32_t) { return past; }); // TileOffsets
    }

    // A tiled page that only libtiff's RGBA conversion reads: a tile the file does not hold is a
    // file that cannot be read, not a picture with a hole of leftover pixels.
    TEST(TiffReader, ATileOutsideTheFileIsRefusedOnTheRgbaRoad)
    {
        TiffOptions options = Options(TiffKind::YCbCrJpeg);
        options.TileSize = 16;
        const Bytes whole = test::TiffFile(
            test::Picture({ "#.#.#.#.#.#.#.#.#.#.", "..##..##..##..##..##" }), options);
        ASSERT_EQ(test::ErrorBothWays(ReadTiffRows, whole), "no error");
        EXPECT_NE(test::ErrorBothWays(ReadTiffRows, WithLastTileMissing(whole)), "no error");
    }

    // libjpeg only warns libtiff that a strip's data ended early, and fills the rest with grey;
    // such a page is refused as a cut JPEG file is, not read as a picture.
    TEST(TiffReader, AJpegStripCutShortIsRefusedNotMadeUp)
    {
        TiffOptions options = Options(TiffKind::YCbCrJpeg);
        options.RowsPerStrip = 16;
        const Bytes whole = test::TiffFile(
            test::Picture(std::vector<std::string>(32, "#.#.#.#.#.#.#.#.##..##..##..")), options);
        ASSERT_EQ(test::ErrorBothWays(ReadTiffRows, whole), "no error");
        EXPECT_EQ(test::ErrorBothWays(ReadTiffRows,
                      WithLastValue(whole, 279, [](std::uint32_t count) { return count / 2; })),
            "not a readable TIFF picture (Premature end of JPEG file)");
    }

    // The layouts that only libtiff's RGBA conversion reads, each read as libtiff converts the
    // whole page: raw YCbCr in blocks of several rows across strips and tiles (the last row of
    // blocks, the last column of tiles cut by the page's edge), and JPEG data in tiles and strips,
    // in every orientation.
    TEST(TiffReader, TheRgbaRoadGivesWhatLibtiffsWholeConversionGives)
    {
        std::mt19937 rng(41);
        const RasterImage picture = test::RandomPicture(rng, 40, 34);
        struct Case {
            std::string name;
            Bytes file;
        };
        auto ycbcr
            = [&picture](test::YCbCrOptions options) { return test::YCbCrTiff(picture, options); };
        auto jpeg = [&picture](std::uint32_t rowsPerStrip, std::uint32_t tileSize,
                        std::uint16_t orientation) {
            TiffOptions options = Options(TiffKind::YCbCrJpeg);
            options.RowsPerStrip = rowsPerStrip;
            options.TileSize = tileSize;
            options.Orientation = orientation;
            return test::TiffFile(picture, options);
        };
        const std::vector<Case> cases = {
            { "YCbCr22OneStrip", ycbcr({}) },
            { "YCbCr22StripsOfSix", ycbcr({ .RowsPerStrip = 6 }) },
            { "YCbCr21Deflated",
                ycbcr({ .Across = 2, .Down = 1, .Deflate = true, .RowsPerStrip = 4 }) },
            { "YCbCr11", ycbcr({ .Across = 1, .Down = 1 }) },
            { "YCbCr44", ycbcr({ .Across = 4, .Down = 4 }) },
            { "YCbCr22Tiles", ycbcr({ .Deflate = true, .TileSize = 16 }) },
            { "YCbCr42TilesDeflated",
                ycbcr({ .Across = 4, .Down = 2, .Deflate = true, .TileSize = 16 }) },
            { "YCbCr22TilesUpsideDown",
                ycbcr({ .Deflate = true, .TileSize = 16, .Orientation = 4 }) },
            { "YCbCr22StripsMirrored", ycbcr({ .RowsPerStrip = 8, .Orientation = 2 }) },
            // Planes stored apart and upside down leave the road of planes for libtiff's.
            { "PlanarRgbUpsideDown",
                PlanarRgb({ { { 0, 255, 16, 200 }, { 1, 2, 3, 4 }, { 9, 9, 9, 9 } },
                              { { 0, 255, 32, 100 }, { 5, 6, 7, 8 }, { 9, 0, 9, 0 } },
                              { { 0, 255, 48, 0 }, { 250, 251, 252, 253 }, { 0, 0, 9, 9 } } },
                    {}, 4) },
            { "JpegTiles", jpeg(0, 16, 1) },
            { "JpegTilesTurned", jpeg(0, 16, 3) },
            { "JpegStripsUpsideDown", jpeg(16, 0, 4) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const test::WholePicture read = test::ReadBothWays(ReadTiffRows, c.file);
            EXPECT_EQ(test::PixelColours(read.Raster), test::LibtiffRgbaColours(c.file));
        }
    }

    // Pages that only libtiff's RGBA conversion reads are turned as their orientation says,
    // as libtiff turns a page it converts whole, however many rows the page has.
    TEST(TiffReader, TheRgbaRoadTurnsEveryRowAsTheOrientationSays)
    {
        // Stripes of 16 rows (a row of JPEG blocks), every other one black, and a black block at
        // the left of the first stripe; wide, so that many rows make tens of megabytes of RGBA.
        constexpr std::size_t width = 16384;
        constexpr std::size_t height = 272;
        std::vector<std::string> rows;
        for (std::size_t y = 0; y < height; ++y) {
            std::string row(width, y / 16 % 2 ? '#' : '.');
            if (y < 16)
                row.replace(0, 16, 16, '#');
            rows.push_back(std::move(row));
        }
        const RasterImage picture = test::Picture(rows);
        struct Case {
            std::uint16_t orientation;
            bool upsideDown;
            bool mirrored;
        };
        for (const Case c : { Case { 1, false, false }, Case { 2, false, true },
                 Case { 3, true, true }, Case { 4, true, false } }) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation));
            TiffOptions options = Options(TiffKind::YCbCrJpeg);
            options.RowsPerStrip = 16;
            options.Orientation = c.orientation;
            const test::WholePicture read
                = test::ReadWhole(ReadTiffRows, test::TiffFile(picture, options));
            ASSERT_EQ(read.Raster.Height(), static_cast<std::int32_t>(height));
            for (std::size_t y = 8; y < height; y += 16)
                for (std::size_t x : { std::size_t { 8 }, width / 2, width - 8 }) {
                    const std::size_t fromY = c.upsideDown ? height - 1 - y : y;
                    const std::size_t fromX = c.mirrored ? width - 1 - x : x;
                    const bool ink = rows[fromY][fromX] == '#';
                    const int red = test::ColourAt(read.Raster, static_cast<std::int32_t>(x),
                                        static_cast<std::int32_t>(y))
                        & 0xFF;
                    EXPECT_EQ(red < 128, ink) << "at " << x << ", " << y;
                }
        }
    }

} // namespace
} // namespace rastrel
