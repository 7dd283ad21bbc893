// GIF pictures: the depth follows the colour table, the transparent colour reads white, and
// only the first frame counts, interlaced or not.
#include "common/error.h"
#include "formats/decode_gif.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

    using test::GifOptions;

    // Encodes small pictures as GIF files, decodes them again and compares the colours pixel by
    // pixel. Greys supplies pictures with an exact number of colours for the depth test, while
    // this 13 by 9 picture with its five colours serves the frame test and the header test. GIF
    // interlacing stores rows in four passes, and nine rows give work to each of them, with rows 0
    // and 8 both in the first.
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
    };

    // A picture of `colours` different greys (black and white among them) on one row.
    RasterImage Greys(int colours)
    {
        RasterImage picture = RasterImage::Blank(colours, 1, 24);
        for (int x = 0; x < colours; ++x) {
            // The last column is forced to 255 so that white is present: three colours give levels
            // 0, 1 and 255. Levels stay distinct up to 256 colours; with 257 the value 255 would
            // come twice.
            const auto level = static_cast<std::uint8_t>(x == colours - 1 ? 255 : x);
            std::uint8_t* pixel = picture.Row(0) + 3 * x;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
        return picture;
    }

    TEST(GifDecoder, DepthFollowsTheColourTable)
    {
        // The counts sit on both sides of each limit: 2 is the last to fit 1 bit and 3 the first
        // to need 4, then 16 the last to fit 4 bits and 17 the first to need 8.
        for (auto [colours, bitCount] :
            { std::pair { 2, 1 }, { 3, 4 }, { 16, 4 }, { 17, 8 }, { 256, 8 } }) {
            SCOPED_TRACE(colours);
            const RasterImage picture = Greys(colours);
            const DecodedImage decoded = DecodeGif(test::GifFile(picture));
            EXPECT_EQ(decoded.Raster.BitCount(), bitCount);
            EXPECT_EQ(test::PixelColours(decoded.Raster), test::PixelColours(picture));
            // GIF has no field for dots per inch, so the decoder must leave this empty.
            EXPECT_FALSE(decoded.Dpi);
        }
    }

    TEST(GifDecoder, FirstFrameOnlyInterlacedOrNotWithEitherTable)
    {
        const RasterImage picture = test::Picture(Colours);
        struct Case {
            std::string name;
            GifOptions options;
        };
        // Each case changes at most one option from the defaults; the first changes none and is
        // the baseline.
        std::vector<Case> cases(4);
        cases[0].name = "Plain";
        cases[1].name = "Interlaced";
        cases[1].options.Interlaced = true;
        cases[2].name = "BlackSecondFrame";
        // The expected colours are still those of the first frame, so painting the second one over
        // it would fail the comparison.
        cases[2].options.SecondFrame = true;
        cases[3].name = "LocalTable";
        cases[3].options.LocalColourTable = true;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const DecodedImage decoded = DecodeGif(test::GifFile(picture, c.options));
            EXPECT_EQ(test::PixelColours(decoded.Raster), test::PixelColours(picture));
        }
    }

    TEST(GifDecoder, TransparentColourReadsWhite)
    {
        // Black is the first colour of the table; marked transparent, the ink disappears.
        GifOptions options;
        options.TransparentIndex = 0;
        const DecodedImage decoded
            = DecodeGif(test::GifFile(test::Picture({ "#.#", ".#." }), options));
        // Making a colour transparent does not lower the depth: the table still has two entries,
        // hence 1 bit.
        EXPECT_EQ(decoded.Raster.BitCount(), 1);
        EXPECT_EQ(test::InkMap(decoded.Raster), (std::vector<std::string> { "...", "..." }));
    }

    TEST(GifDecoder, HeaderLookMatchesTheDecodedPicture)
    {
        const auto bytes = test::GifFile(test::Picture(Colours));
        MemorySource source(bytes);
        const PictureInfo info = ReadGifInfo(source);
        EXPECT_EQ(info.Width, 13);
        EXPECT_EQ(info.Height, 9);
        // Five colours fall in the range from 3 to 16, which the depth test above also expects to
        // give 4 bits.
        EXPECT_EQ(info.BitCount, 4);
        EXPECT_TRUE(LooksLikeGif(bytes));
        EXPECT_FALSE(LooksLikeGif(test::NetpbmFile(test::Picture(Colours), 6)));
    }

} // namespace
} // namespace rastrel
