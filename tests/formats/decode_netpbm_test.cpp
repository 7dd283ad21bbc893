// Netpbm pictures, plain and raw: bitmaps at 1 bit, grey maps at 8 bits, pixel maps at 24, with
// samples of any maximum value scaled to 8 bits and comments wherever the format allows them.
#include "common/error.h"
#include "formats/decode_netpbm.h"
#include "support/picture_files.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

namespace rastrel {
namespace {

    // Thirteen columns take one byte and five bits at 1 bit per pixel, so each bitmap row ends in
    // a part-filled byte.
    const std::vector<std::string> Colours = {
        "#.g.r.b.#..#.",
        "##..gg..rrbb.",
        "#.#.#.#.#.#.#",
    };

    // The picture with every channel quantised to `maxValue` levels and back, and for grey
    // maps reduced to its red byte.
    std::vector<std::vector<std::int32_t>> Expected(std::uint32_t maxValue, bool grey)
    {
        // Both divisions round to nearest by first adding half the divisor. With maxValue 15,
        // level 16 is stored as (240 + 127) / 255 = 1 and comes back as (255 + 7) / 15 = 17; with
        // maxValue 7 it is stored as 0 and turns black.
        auto channel = [maxValue](unsigned level) {
            const unsigned stored = (level * maxValue + 127) / 255;
            return (stored * 255 + maxValue / 2) / maxValue;
        };
        auto rows = test::PixelColours(test::Picture(Colours));
        for (auto& row : rows)
            for (std::int32_t& colour : row) {
                const unsigned red = channel(colour & 0xFF);
                // Multiplying by 0x010101 copies one level into the three channels, so 17 becomes
                // 0x111111.
                colour = grey ? static_cast<std::int32_t>(red * 0x010101)
                              : static_cast<std::int32_t>(red | channel(colour >> 8 & 0xFF) << 8
                                  | channel(colour >> 16 & 0xFF) << 16);
            }
        return rows;
    }

    TEST(NetpbmDecoder, EveryKindPlainAndRaw)
    {
        const RasterImage picture = test::Picture(Colours);
        struct Case {
            int kind;
            std::uint32_t maxValue;
            int bitCount;
        };
        // Maximum values below 255 must be stretched and those above it shrunk; raw files with a
        // maximum above 255 hold two bytes per sample.
        for (const Case& c : std::vector<Case> { { 1, 1, 1 }, { 4, 1, 1 }, { 2, 255, 8 },
                 { 5, 255, 8 }, { 5, 15, 8 }, { 2, 1000, 8 }, { 5, 65535, 8 }, { 3, 255, 24 },
                 { 6, 255, 24 }, { 6, 7, 24 }, { 3, 65535, 24 }, { 6, 4095, 24 } }) {
            SCOPED_TRACE("P" + std::to_string(c.kind) + " to " + std::to_string(c.maxValue));
            const DecodedImage decoded
                = DecodeNetpbm(test::NetpbmFile(picture, c.kind, c.maxValue, "scanned"));
            // A wrong depth ends the whole test, since the choice of comparison below rests on it.
            ASSERT_EQ(decoded.Raster.BitCount(), c.bitCount);
            if (c.bitCount == 1) {
                EXPECT_EQ(test::InkMap(decoded.Raster), test::InkMap(picture));
                // Equal ink does not show which bit value is black; in Netpbm bitmaps it is 1.
                EXPECT_EQ(decoded.Raster.GetColors(1), Black);
            } else {
                EXPECT_EQ(
                    test::PixelColours(decoded.Raster), Expected(c.maxValue, c.bitCount == 8));
            }
        }
    }

    TEST(NetpbmDecoder, PlainFormatsTakeBlanksAndCommentsBetweenTokens)
    {
        // The first comment touches the magic number, and the second row has no blanks between its
        // digits, so each digit must count as a pixel by itself.
        const std::string text = "P1#a comment\n3 #width\n2\n1 0 1\n#between rows\n010";
        const DecodedImage bitmap
            = DecodeNetpbm(std::vector<std::uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(test::InkMap(bitmap.Raster), (std::vector<std::string> { "#.#", ".#." }));

        // With a maximum of 4, the sample 4 scales to 255. It also ends the data with no blank
        // after it.
        const std::string grey = "P2 2 1 4\n0\t4";
        const DecodedImage map = DecodeNetpbm(std::vector<std::uint8_t>(grey.begin(), grey.end()));
        EXPECT_EQ(test::PixelColours(map.Raster),
            (std::vector<std::vector<std::int32_t>> { { Black, White } }));
    }

    TEST(NetpbmDecoder, OnlyTheFirstPictureOfAFileIsRead)
    {
        auto bytes = test::NetpbmFile(test::Picture({ "#." }), 4);
        // Both pictures are two pixels wide, so it is the height, 1 against 2, that tells them
        // apart in the header check.
        const auto second = test::NetpbmFile(test::Picture({ "##", "##" }), 4);
        bytes.insert(bytes.end(), second.begin(), second.end());
        const DecodedImage decoded = DecodeNetpbm(bytes);
        EXPECT_EQ(test::InkMap(decoded.Raster), (std::vector<std::string> { "#." }));
        MemorySource source(bytes);
        const PictureInfo info = ReadNetpbmInfo(source);
        EXPECT_EQ(info.Width, 2);
        EXPECT_EQ(info.Height, 1);
    }

} // namespace
} // namespace rastrel
