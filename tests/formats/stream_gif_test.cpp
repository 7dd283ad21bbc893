// GIF pictures read as a stream: through a source of 7-byte windows, so that giflib's reads cross
// every window boundary, a frame gives the same raster as from memory with each row delivered
// once, interlaced or not; a cut file fails as it does today, and a source that cannot read stops
// the reading with its own error rather than giflib's.
#include "common/error.h"
#include "formats/decode_gif.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::GifOptions;

    // A ramp of `levels` greys over an odd size, so that 8-bit rows have padding.
    RasterImage Greys(std::int32_t width, std::int32_t height, int levels)
    {
        RasterImage picture = RasterImage::Blank(width, height, 24);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const auto level = static_cast<std::uint8_t>((x * 7 + y * 3) % levels);
                std::uint8_t* pixel = picture.Row(y) + 3 * x;
                pixel[0] = pixel[1] = pixel[2] = level;
            }
        return picture;
    }

    RasterImage Bilevel()
    {
        std::mt19937 rng(5);
        return test::ToOneBit(test::RandomPicture(rng, 37, 29), 1);
    }

    const std::vector<std::string> Colours = {
        "#.g.r.b.#..#.",
        "##..gg..rrbb.",
        ".............",
        "#.#.#.#.#.#.#",
        ".b.r.g.######",
        "#...........#",
        ".#.........#.",
        "..#.......#..",
        "...#.....#...",
        "....#...#....",
        ".....#.#.....",
    };

    struct StreamCase {
        std::string name;
        RasterImage picture;
        GifOptions options;
        int bitCount;
    };

    std::vector<StreamCase> StreamCases()
    {
        GifOptions interlaced;
        interlaced.Interlaced = true;
        GifOptions local;
        local.LocalColourTable = true;
        GifOptions transparent;
        transparent.TransparentIndex = 1;
        transparent.Interlaced = true;
        GifOptions twoFrames;
        twoFrames.SecondFrame = true;
        return {
            { "Bilevel", Bilevel(), {}, 1 },
            { "BilevelInterlaced", Bilevel(), interlaced, 1 },
            { "SixteenColoursLocalTable", test::Picture(Colours), local, 4 },
            { "SixteenColoursInterlaced", test::Picture(Colours), interlaced, 4 },
            { "Greys", Greys(41, 23, 200), {}, 8 },
            { "GreysInterlaced", Greys(41, 23, 200), interlaced, 8 },
            { "TransparentInterlaced", test::Picture(Colours), transparent, 4 },
            { "FirstOfTwoFrames", Greys(9, 5, 3), twoFrames, 4 },
        };
    }

    TEST(GifStream, TinyWindowsGiveTheRasterFromMemoryEachRowOnce)
    {
        for (const StreamCase& c : StreamCases()) {
            SCOPED_TRACE(c.name);
            const Bytes file = test::GifFile(c.picture, c.options);
            const RasterImage fromMemory = DecodeGif(file).Raster;
            ASSERT_EQ(fromMemory.BitCount(), c.bitCount);

            test::TinyWindowSource source(file);
            test::CountingSink sink;
            EXPECT_EQ(ReadGifRows(source, sink), std::nullopt);
            EXPECT_TRUE(sink.EveryRowOnce());
            const RasterImage streamed = sink.Take();
            ASSERT_EQ(streamed.Width(), fromMemory.Width());
            ASSERT_EQ(streamed.Height(), fromMemory.Height());
            EXPECT_EQ(streamed.BitCount(), fromMemory.BitCount());
            EXPECT_EQ(streamed.Palette(), fromMemory.Palette());
            EXPECT_TRUE(test::SameRows(streamed, fromMemory));
            // The transparent colour reads white; every other picture is its own first frame.
            if (c.options.TransparentIndex < 0) {
                EXPECT_EQ(test::PixelColours(streamed), test::PixelColours(c.picture));
            }
        }
    }

    TEST(GifStream, CutFilesFailAsFromMemory)
    {
        GifOptions interlaced;
        interlaced.Interlaced = true;
        const Bytes file = test::GifFile(Bilevel(), interlaced);
        // Cut in the header, in the colour table, in the middle of the pixels and in the last
        // data block: giflib runs out of bytes each time.
        for (const std::size_t keep :
            { std::size_t { 4 }, std::size_t { 19 }, file.size() / 2, file.size() - 8 }) {
            SCOPED_TRACE(keep);
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
            const std::string error = "not a readable GIF picture (Failed to read from given file)";
            EXPECT_EQ(test::ErrorText([&cut] { DecodeGif(cut); }), error);
            test::TinyWindowSource source(cut);
            test::CountingSink sink;
            EXPECT_EQ(test::ErrorText([&] { ReadGifRows(source, sink); }), error);
        }
    }

    TEST(GifStream, AReadErrorOfTheSourceIsReportedAsItself)
    {
        const Bytes file = test::GifFile(Greys(41, 23, 200));
        for (const std::uint64_t failAt :
            { std::uint64_t { 3 }, std::uint64_t { file.size() / 2 } }) {
            SCOPED_TRACE(failAt);
            test::TinyWindowSource source(file, 7, failAt);
            test::CountingSink sink;
            EXPECT_EQ(test::ErrorText([&] { ReadGifRows(source, sink); }), test::DiskGoneText);
        }
    }

} // namespace
} // namespace rastrel
