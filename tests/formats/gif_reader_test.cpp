// GIF pictures, each read from memory and through a source of 7-byte windows, so that giflib's
// reads cross every window boundary: the depth follows the colour table, the transparent colour
// reads white, only the first frame counts, interlaced or not, and the raster and header facts
// are the same either way with each row delivered once. A cut file fails with the same text either
// way; a source that cannot read stops the reading with its own error rather than giflib's.
#include "common/error.h"
#include "formats/decode_gif.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::GifOptions;

    // A row of `colours` different greys, black first and white last.
    RasterImage GreyRow(int colours)
    {
        RasterImage picture = RasterImage::Blank(colours, 1, 24);
        for (int x = 0; x < colours; ++x) {
            const auto level = static_cast<std::uint8_t>(x == colours - 1 ? 255 : x);
            std::uint8_t* pixel = picture.Row(0) + 3 * x;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
        return picture;
    }

    // A ramp of `levels` greys over an odd size, so that 8-bit rows have padding.
    RasterImage GreyRamp(std::int32_t width, std::int32_t height, int levels)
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

    // A picture that must read as its own colours; GIF files record no resolution.
    test::ReaderCase Own(
        std::string name, const RasterImage& picture, const GifOptions& options, int bitCount)
    {
        return { std::move(name), test::GifFile(picture, options),
            { .BitCount = bitCount, .Colours = test::PixelColours(picture) } };
    }

    std::vector<test::ReaderCase> Cases()
    {
        std::vector<test::ReaderCase> cases;
        // The depth follows the size of the colour table.
        for (auto [colours, bitCount] :
            { std::pair { 2, 1 }, { 3, 4 }, { 16, 4 }, { 17, 8 }, { 256, 8 } })
            cases.push_back(Own(std::to_string(colours) + "Greys", GreyRow(colours), {}, bitCount));

        GifOptions interlaced;
        interlaced.Interlaced = true;
        GifOptions local;
        local.LocalColourTable = true;
        GifOptions twoFrames;
        twoFrames.SecondFrame = true;
        const RasterImage colours = test::ColourPicture();
        cases.push_back(Own("Colours", colours, {}, 4));
        cases.push_back(Own("ColoursInterlaced", colours, interlaced, 4));
        cases.push_back(Own("ColoursLocalTable", colours, local, 4));
        cases.push_back(Own("ColoursBeforeABlackFrame", colours, twoFrames, 4));
        cases.push_back(Own("Bilevel", Bilevel(), {}, 1));
        cases.push_back(Own("BilevelInterlaced", Bilevel(), interlaced, 1));
        cases.push_back(Own("Greys", GreyRamp(41, 23, 200), {}, 8));
        cases.push_back(Own("GreysInterlaced", GreyRamp(41, 23, 200), interlaced, 8));
        cases.push_back(Own("ThreeGreysBeforeABlackFrame", GreyRamp(9, 5, 3), twoFrames, 4));

        // Black is the first colour of the table; marked transparent, the ink disappears.
        GifOptions clearBlack;
        clearBlack.TransparentIndex = 0;
        cases.push_back(
            { "TransparentBlack", test::GifFile(test::Picture({ "#.#", ".#." }), clearBlack),
                { .BitCount = 1, .Ink = { "...", "..." } } });
        // White is the second: marked transparent, it reads white as it is.
        GifOptions clearWhite = interlaced;
        clearWhite.TransparentIndex = 1;
        cases.push_back(Own("TransparentWhiteInterlaced", colours, clearWhite, 4));
        return cases;
    }

    TEST(GifReader, EveryPictureGivesItsDepthAndColoursThroughBothSources)
    {
        for (const test::ReaderCase& c : Cases()) {
            SCOPED_TRACE(c.Name);
            test::ExpectPicture(test::ReadBothWays(ReadGifRows, c.File), c.Picture);
        }
    }

    TEST(GifReader, HeaderFactsAreThoseOfTheFirstFrameThroughBothSources)
    {
        for (const test::ReaderCase& c : Cases()) {
            SCOPED_TRACE(c.Name);
            test::ExpectHeaderOfThePicture(ReadGifInfo, ReadGifRows, c.File);
        }
        const Bytes file = test::GifFile(test::ColourPicture());
        EXPECT_TRUE(LooksLikeGif(file));
        EXPECT_FALSE(LooksLikeGif(test::NetpbmFile(test::ColourPicture(), 6)));
    }

    TEST(GifReader, CutFilesFailAlikeThroughBothSources)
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
            EXPECT_EQ(test::ErrorBothWays(ReadGifRows, cut),
                "not a readable GIF picture (Failed to read from given file)");
            test::ErrorBothWays(ReadGifInfo, cut);
        }
    }

    TEST(GifReader, AReadErrorOfTheSourceIsReportedAsItself)
    {
        const Bytes file = test::GifFile(GreyRamp(41, 23, 200));
        for (const std::uint64_t failAt :
            { std::uint64_t { 3 }, std::uint64_t { file.size() / 2 } }) {
            SCOPED_TRACE(failAt);
            EXPECT_EQ(test::ErrorFailingAt(ReadGifRows, file, failAt), test::DiskGoneText);
        }
        EXPECT_EQ(test::ErrorFailingAt(ReadGifInfo, file, 3), test::DiskGoneText);
    }

} // namespace
} // namespace rastrel
