// The packed planes that the trace and the cleanup read, built while a file is read in small
// windows, against the picture those files decode to at their own depth: for every format and
// layout the readers take, each pixel's ink and cleanup class must be what its colour says.
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "common/host.h"
#include "common/work_pool.h"
#include "formats/bitmap_file.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/thread_counts.h"
#include "support/tiny_window_source.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;

    // Odd sizes: rows of more than one word, sixteen-pixel groups with a tail, a last word that
    // is partly outside the picture.
    constexpr std::int32_t Width = 150;
    constexpr std::int32_t Height = 21;

    RasterImage Drawing(bool withColours)
    {
        std::mt19937 rng(11);
        RasterImage picture = test::RandomPicture(rng, Width, Height);
        if (withColours) {
            for (std::int32_t x = 0; x < Width; x += 7)
                picture.SetPixels(x, 3, Blue);
            picture.SetPixels(5, 5, 0xFEFFFF); // almost white
            picture.SetPixels(6, 5, 0x000001); // almost black
        }
        // Rows of nothing but black and white, the common case the readers take a short way for.
        for (std::int32_t x = 0; x < Width; ++x) {
            picture.SetPixels(x, 10, x % 3 ? Black : White);
            picture.SetPixels(x, 11, White);
        }
        return picture;
    }

    struct Planes {
        InkMask Ink;
        CleanupPlanes Classes;
    };

    // The two sinks filled by one reader each, from a source of tiny windows; with a pool, the
    // sinks classify their rows in batches on its threads.
    Planes Streamed(const std::function<void(ByteSource&, RowSink&)>& read, const Bytes& file,
        WorkPool* pool = nullptr)
    {
        InkMaskSink ink(pool);
        CleanupPlanesSink classes(true, pool);
        test::TinyWindowSource forInk(file), forClasses(file, 5);
        read(forInk, ink);
        read(forClasses, classes);
        return { ink.Take(), classes.Finish() };
    }

    void ExpectPlanesOf(const RasterImage& decoded, const Planes& planes)
    {
        ASSERT_EQ(planes.Ink.Width(), decoded.Width());
        ASSERT_EQ(planes.Ink.Height(), decoded.Height());
        ASSERT_EQ(planes.Classes.Width(), decoded.Width());
        ASSERT_EQ(planes.Classes.Height(), decoded.Height());
        int wrong = 0;
        for (std::int32_t y = 0; y < decoded.Height(); ++y)
            for (std::int32_t x = 0; x < decoded.Width() && wrong < 5; ++x) {
                const std::int32_t colour = test::ColourAt(decoded, x, y);
                if (planes.Ink.IsInk(x, y) != (colour == Black)
                    || planes.Classes.ClassAt(x, y) != ClassOf(colour)) {
                    ++wrong;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") of colour " << std::hex
                                  << colour;
                }
            }
        // Nothing outside the picture is ink.
        for (std::int32_t y = 0; y < planes.Ink.Height(); ++y) {
            const std::uint64_t last = planes.Ink.Row(y)[planes.Ink.WordsPerRow() - 1];
            EXPECT_EQ(last >> (decoded.Width() & 63), 0u) << "row " << y;
        }
    }

    struct FileCase {
        std::string name;
        std::string extension;
        Bytes file;
    };

    std::vector<FileCase> EveryLayout()
    {
        const RasterImage colours = Drawing(true);
        const RasterImage plain = Drawing(false);
        std::vector<FileCase> cases;
        auto add = [&](std::string name, std::string extension, Bytes file) {
            cases.push_back({ std::move(name), std::move(extension), std::move(file) });
        };
        // Bitmaps, by the registry's bitmap entry.
        for (int bits : { 1, 4, 8, 24 })
            add("bitmap " + std::to_string(bits) + " bits", "bmp", test::BmpFile(colours, bits));
        {
            // More rows than a batch of the sinks holds, so batches are classified while rows
            // still come.
            std::mt19937 rng(12);
            const RasterImage tall = test::RandomPicture(rng, Width, 1100);
            for (int bits : { 1, 24 })
                add("tall bitmap " + std::to_string(bits) + " bits", "bmp",
                    test::BmpFile(tall, bits));
        }
        add("bitmap 1 bit, black at 0", "bmp", test::BmpFile(plain, 1, 0));
        {
            std::vector<std::uint32_t> words;
            for (std::int32_t y = 0; y < Height; ++y)
                for (std::int32_t x = 0; x < Width; ++x) {
                    const auto c = static_cast<std::uint32_t>(colours.GetPixels(x, y));
                    // 0x00RRGGBB as stored, and 5-5-5 for the 16-bit picture.
                    words.push_back((c & 0xFF) << 16 | (c & 0xFF00) | c >> 16);
                }
            add("bitmap 32 bits", "bmp",
                test::BitmapBuilder(Width, Height, 32).Pixels(words).Build());
            add("bitmap 32 bits, top down", "bmp",
                test::BitmapBuilder(Width, Height, 32).Pixels(words).TopDown().Build());
            std::vector<std::uint32_t> shorts;
            for (std::uint32_t w : words)
                shorts.push_back((w >> 19 & 0x1F) << 10 | (w >> 11 & 0x1F) << 5 | (w >> 3 & 0x1F));
            add("bitmap 16 bits", "bmp",
                test::BitmapBuilder(Width, Height, 16).Pixels(shorts).Build());
            add("bitmap 16 bits, 5-6-5 fields", "bmp",
                test::BitmapBuilder(Width, Height, 16)
                    .Pixels(shorts)
                    .Bitfields(0xF800, 0x07E0, 0x001F)
                    .Build());
        }
        for (int bits : { 4, 8 }) {
            std::vector<std::uint32_t> indices;
            for (std::int32_t y = 0; y < Height; ++y)
                for (std::int32_t x = 0; x < Width; ++x) {
                    const std::int32_t c = colours.GetPixels(x, y);
                    indices.push_back(c == Black ? 1 : c == White ? 0 : c == Red ? 2 : 3);
                }
            for (bool topDown : { false, true })
                add("bitmap RLE" + std::to_string(bits) + (topDown ? ", top down" : ""), "bmp",
                    test::BitmapBuilder(Width, Height, bits)
                        .Palette({ White, Black, Red, 0x123456 })
                        .Pixels(indices)
                        .TopDown(topDown)
                        .Rle()
                        .Build());
        }
        // TIFF of every kind, in strips, one strip and tiles.
        using test::TiffCompression;
        using test::TiffKind;
        for (TiffKind kind : { TiffKind::MinIsWhite1, TiffKind::MinIsBlack1, TiffKind::Grey2,
                 TiffKind::Grey4, TiffKind::Grey8, TiffKind::Grey16, TiffKind::MinIsWhite8,
                 TiffKind::Palette2, TiffKind::Palette4, TiffKind::Palette8, TiffKind::Rgb8,
                 TiffKind::Rgba8, TiffKind::Rgb16, TiffKind::Cmyk8 }) {
            const std::string name = "TIFF kind " + std::to_string(static_cast<int>(kind));
            // Four palette entries hold the colours of the plain drawing only.
            const RasterImage& picture = kind == TiffKind::Palette2 ? plain : colours;
            add(name, "tif", test::TiffFile(picture, test::TiffOf(kind)));
            test::TiffOptions strips = test::TiffOf(kind, TiffCompression::Lzw);
            strips.RowsPerStrip = 4;
            add(name + ", LZW strips", "tif", test::TiffFile(picture, strips));
            test::TiffOptions tiles = test::TiffOf(kind, TiffCompression::Deflate);
            tiles.TileSize = 16;
            add(name + ", tiles", "tif", test::TiffFile(picture, tiles));
        }
        add("TIFF G4", "tif",
            test::TiffFile(plain, test::TiffOf(TiffKind::MinIsWhite1, TiffCompression::Group4)));
        add("TIFF YCbCr JPEG", "tif", test::TiffFile(colours, test::TiffOf(TiffKind::YCbCrJpeg)));
        // PNG of every kind and depth, plain and interlaced.
        using test::PngKind;
        for (PngKind kind :
            { PngKind::Grey, PngKind::GreyAlpha, PngKind::Palette, PngKind::Rgb, PngKind::Rgba })
            for (bool interlaced : { false, true }) {
                test::PngOptions options = test::PngOf(kind);
                options.Interlaced = interlaced;
                add("PNG kind " + std::to_string(static_cast<int>(kind))
                        + (interlaced ? ", interlaced" : ""),
                    "png", test::PngFile(colours, options));
            }
        for (int depth : { 1, 2, 4, 16 }) {
            test::PngOptions options = test::PngOf(PngKind::Grey);
            options.BitDepth = depth;
            add("PNG grey " + std::to_string(depth) + " bits", "png",
                test::PngFile(depth == 16 ? colours : plain, options));
        }
        // JPEG: lossy, so the planes are compared with what the same file decodes to.
        for (test::JpegKind kind :
            { test::JpegKind::Grey, test::JpegKind::Rgb, test::JpegKind::Cmyk })
            for (bool progressive : { false, true }) {
                test::JpegOptions options;
                options.Kind = kind;
                options.Progressive = progressive;
                add("JPEG kind " + std::to_string(static_cast<int>(kind))
                        + (progressive ? ", progressive" : ""),
                    "jpg", test::JpegFile(colours, options));
            }
        // GIF, plain, interlaced and with a local table and transparency.
        add("GIF", "gif", test::GifFile(colours));
        {
            test::GifOptions interlaced;
            interlaced.Interlaced = true;
            add("GIF interlaced", "gif", test::GifFile(colours, interlaced));
            test::GifOptions options;
            options.LocalColourTable = true;
            options.TransparentIndex = 1;
            add("GIF local table, transparent", "gif", test::GifFile(colours, options));
        }
        // Netpbm, every kind, and a 16-bit maximum.
        for (int kind = 1; kind <= 6; ++kind)
            add("Netpbm P" + std::to_string(kind), "pnm", test::NetpbmFile(colours, kind));
        add("Netpbm P5 16 bits", "pgm", test::NetpbmFile(colours, 5, 65535));
        add("Netpbm P6 16 bits", "ppm", test::NetpbmFile(colours, 6, 1000));
        return cases;
    }

    TEST(StreamingPlanes, EveryFormatAndLayoutBuildsThePlanesOfItsPictureOnEveryThreadCount)
    {
        std::vector<std::unique_ptr<WorkPool>> pools;
        for (const unsigned threads : test::ThreadCounts)
            pools.push_back(std::make_unique<WorkPool>(threads));
        for (const FileCase& c : EveryLayout()) {
            SCOPED_TRACE(c.name);
            const test::LoadedPicture whole = test::ReadWholePicture(c.extension, c.file);
            ASSERT_FALSE(whole.Raster.Empty());
            for (const auto& pool : pools) {
                SCOPED_TRACE(std::to_string(pool->Threads()) + " threads");
                const Planes planes = Streamed(
                    [&](ByteSource& source, RowSink& sink) {
                        const LoadedRows loaded
                            = StandardPictureFormats().Read(c.extension, source, sink);
                        EXPECT_EQ(loaded.Missing, MissingRows::None);
                        EXPECT_EQ(loaded.Dpi, whole.Loaded.Dpi);
                    },
                    c.file, pool.get());
                ExpectPlanesOf(whole.Raster, planes);
            }
        }
    }

    // A sheet of several megabytes, whose planes and mask grow in pieces cleared or touched on
    // the pool and whose rows fill many batches: the same words as on the calling thread alone,
    // before and after an iteration of the cleanup.
    TEST(StreamingPlanes, ALargeSheetOnEveryThreadCountGivesTheWordsOfOneThread)
    {
        std::mt19937 rng(14);
        RasterImage sheet = RasterImage::Blank(8192, 6000, 1, { White, Black });
        for (std::int32_t y = 0; y < sheet.Height(); ++y) {
            std::uint8_t* row = sheet.Row(y);
            for (std::size_t i = 0; i < sheet.Stride(); ++i)
                row[i] = static_cast<std::uint8_t>(rng() & rng() & rng());
        }
        auto words = [](const InkMask& mask) {
            const std::uint64_t* first = mask.Row(0);
            return std::vector<std::uint64_t>(
                first, first + mask.WordsPerRow() * static_cast<std::size_t>(mask.Height()));
        };
        auto build = [&](WorkPool* pool) {
            InkMaskSink ink(pool);
            CleanupPlanesSink classes(true, pool);
            SendRows(sheet, ink);
            SendRows(sheet, classes);
            SilentHost host;
            host.Pool = pool;
            InkMask cleaned;
            EXPECT_EQ(CleanPlanes(classes.Finish(), 1, host, cleaned), ConversionResult::Completed);
            return std::pair { words(ink.Take()), words(cleaned) };
        };
        const auto alone = build(nullptr);
        for (const unsigned threads : test::ThreadCounts) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            WorkPool pool(threads);
            EXPECT_TRUE(build(&pool) == alone);
        }
    }

    // A reader that gives up part-way and another that reads the file again: the rows a batch
    // still held of the first picture must not reach the second.
    TEST(StreamingPlanes, ARestartDropsTheRowsOfTheFirstPicture)
    {
        std::mt19937 rng(13);
        const RasterImage first = test::RandomPicture(rng, 70, 12);
        const RasterImage second = test::RandomPicture(rng, Width, Height);
        auto send = [](const RasterImage& picture, RowSink& sink, std::int32_t rows) {
            sink.Begin(
                { picture.Width(), picture.Height(), picture.BitCount(), picture.Palette() });
            for (std::int32_t y = 0; y < rows; ++y)
                sink.Row(y, picture.Row(y));
        };
        WorkPool pool(3);
        InkMaskSink ink(&pool);
        CleanupPlanesSink classes(true, &pool);
        for (RowSink* sink : std::initializer_list<RowSink*> { &ink, &classes }) {
            send(first, *sink, first.Height() - 1);
            send(second, *sink, Height);
        }
        ExpectPlanesOf(second, { ink.Take(), classes.Finish() });
    }

    // The cleanup road reads the raster image's bitmaps, run-length encoded ones included, and
    // the direct road's ".dib" only checks an encoded stream, so that the trace fails on it.
    TEST(StreamingPlanes, RasterImageBitmapsDeliverOrOnlyCheckTheirRuns)
    {
        for (const FileCase& c : EveryLayout()) {
            if (c.extension != "bmp")
                continue;
            SCOPED_TRACE(c.name);
            RasterImage decoded = ParseBitmap(c.file, BitmapFlavour::RasterImage);
            const bool encoded = decoded.GetCompression() != Compression::None;
            decoded.Decode();
            ExpectPlanesOf(decoded,
                Streamed(
                    [](ByteSource& source, RowSink& sink) {
                        EXPECT_TRUE(ReadBitmapRows(source, sink, EncodedRows::Deliver).Delivered);
                    },
                    c.file));

            InkMaskSink untouched;
            test::TinyWindowSource source(c.file);
            const LoadedRows loaded = StandardPictureFormats().Read("dib", source, untouched);
            EXPECT_EQ(loaded.Missing, encoded ? MissingRows::RunLengthEncoded : MissingRows::None);
            if (encoded) {
                EXPECT_EQ(loaded.Width, Width);
                EXPECT_EQ(loaded.Height, Height);
                EXPECT_NE(loaded.Encoding, Compression::None);
                EXPECT_EQ(untouched.Take().Width(), 0) << "no row reached the sink";
            }
        }
    }

} // namespace
} // namespace rastrel
