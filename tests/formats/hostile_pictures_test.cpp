// Files made to break the readers: sizes at the edge of the integer types and library failures
// that come without a text. Each case here once crashed or hit undefined behaviour; run under the
// address and undefined-behaviour sanitizers.
#include "common/error.h"
#include "formats/decode_common.h"
#include "formats/decode_gif.h"
#include "formats/decode_tiff.h"
#include "formats/picture_formats.h"
#include "support/picture_files.h"
#include "support/read_whole.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;

    constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

    // "width x height" of what a reader gives, or the message of the Error it ends in.
    std::string Outcome(const std::function<PictureInfo()>& read)
    {
        try {
            const PictureInfo info = read();
            return std::to_string(info.Width) + " x " + std::to_string(info.Height);
        } catch (const Error& error) {
            return error.what();
        }
    }

    // ---- 2-bit rows widened to 4 bits ------------------------------------------------------

    TEST(HostileTwoBitRows, PairCountHoldsAtTheWidestPicture)
    {
        const std::vector<std::pair<std::int32_t, std::size_t>> cases = {
            { 1, 1 },
            { 2, 1 },
            { 7, 4 },
            { Int32Max - 1, 1'073'741'823 },
            { Int32Max, 1'073'741'824 },
        };
        for (const auto& [width, bytes] : cases)
            EXPECT_EQ(PackedPairs(width), bytes) << "width " << width;
    }

    // The converter fills exactly the row it is given, odd widths included.
    TEST(HostileTwoBitRows, WritesNoByteAfterTheRow)
    {
        const std::vector<std::uint8_t> source = { 0x1B, 0xE4, 0x9C }; // twelve 2-bit pixels
        auto pixel = [&source](std::size_t i) { return (source[i / 4] >> (6 - 2 * (i % 4))) & 3; };
        constexpr std::uint8_t Untouched = 0xA5;
        for (std::int32_t width = 1; width <= 12; ++width) {
            SCOPED_TRACE("width " + std::to_string(width));
            std::vector<std::uint8_t> target(8, Untouched);
            TwoBitsToFour(source.data(), target.data(), width);
            const std::size_t written = PackedPairs(width);
            for (std::size_t j = 0; j < written; ++j)
                EXPECT_EQ(target[j], pixel(2 * j) << 4 | pixel(2 * j + 1)) << "byte " << j;
            for (std::size_t j = written; j < target.size(); ++j)
                EXPECT_EQ(target[j], Untouched) << "byte " << j;
        }
    }

    // The whole road from a 2-bit TIFF, at an odd width near the largest side a picture may have.
    TEST(HostileTwoBitRows, WideTiffRowsKeepEveryPixel)
    {
        constexpr std::int32_t width = 999'999;
        constexpr std::int32_t height = 2;
        struct Case {
            const char* name;
            test::TiffKind kind;
            std::vector<std::int32_t> colours;
        };
        const std::vector<Case> cases = {
            { "Grey2", test::TiffKind::Grey2, { 0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF } },
            { "Palette2", test::TiffKind::Palette2, { White, Black, Red, Blue } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RasterImage picture = RasterImage::Blank(width, height, 8, c.colours);
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    picture.Row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + x / 1000) % 4);
            test::TiffOptions options;
            options.Kind = c.kind;
            options.Compression = test::TiffCompression::Lzw;
            const RasterImage read
                = test::ReadWhole(ReadTiffRows, test::TiffFile(picture, options)).Raster;
            ASSERT_EQ(read.BitCount(), 4);
            ASSERT_EQ(read.Width(), width);
            ASSERT_EQ(read.Height(), height);
            std::size_t differences = 0;
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    if (test::ColourAt(read, x, y) != test::ColourAt(picture, x, y)
                        && differences++ == 0)
                        ADD_FAILURE() << "first difference at " << x << ", " << y;
            EXPECT_EQ(differences, 0u);
        }
    }

    // ---- GIF: a failure that giflib gives no text for --------------------------------------

    // Header, a 1 x 1 screen with a table of two colours, an image descriptor, and then the file
    // ends where the LZW code size would be: 29 bytes.
    Bytes GifWithoutCodeSize()
    {
        return { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, // header and screen
            0, 0, 0, 255, 255, 255, // colour table
            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0 }; // image descriptor
    }

    TEST(HostileGif, MissingCodeSizeIsAnOrdinaryFailure)
    {
        const Bytes file = GifWithoutCodeSize();
        const std::string prefix = "not a readable GIF picture (";
        for (const test::Through through : test::BothSources) {
            const std::vector<std::pair<const char*, std::function<PictureInfo()>>> roads = {
                { "rows",
                    [&file, through] {
                        const RasterImage raster
                            = test::ReadWhole(ReadGifRows, file, through).Raster;
                        return PictureInfo { raster.Width(), raster.Height(), raster.BitCount(),
                            {} };
                    } },
                { "header",
                    [&file, through] { return test::WithSource(through, file, ReadGifInfo); } },
            };
            for (const auto& [name, road] : roads) {
                SCOPED_TRACE(std::string(name) + " " + test::NameOf(through));
                const std::string message = Outcome(road);
                EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
                // A reason is given, whether giflib has a text for it or not.
                EXPECT_GT(message.size(), prefix.size() + 1) << message;
            }
        }
        EXPECT_THROW(test::ReadWholePicture("gif", file), Error);
    }

    // ---- Enhanced metafiles: a frame as wide as the int32 range ----------------------------

    Bytes EmfWithFrame(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    {
        Bytes bytes = test::EnhancedMetafile();
        const std::int32_t frame[] = { left, top, right, bottom };
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t b = 0; b < 4; ++b)
                bytes[24 + 4 * i + b]
                    = static_cast<std::uint8_t>(static_cast<std::uint32_t>(frame[i]) >> (8 * b));
        return bytes;
    }

    // The frame's size is refused when it does not fit, whether the file is read from disk or
    // from memory.
    TEST(HostileMetafile, FrameSizeIsTakenWithoutOverflow)
    {
        struct Case {
            const char* name;
            std::int32_t left, top, right, bottom;
            std::string size;
            bool refused;
        };
        const std::vector<Case> cases = {
            { "WholeRangeAcross", Int32Min, 0, Int32Max, 100, "4294967295 x 100", true },
            { "WholeRangeDownReversed", 0, Int32Max, 100, Int32Min, "100 x 4294967295", true },
            { "FromTheMinimumToZero", Int32Min, 0, 0, 1, "2147483648 x 1", true },
            { "ReversedNearTheMinimum", Int32Min + 1000, Int32Min + 700, Int32Min, Int32Min,
                "1000 x 700", false },
        };
        const test::TempFolder folder;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Bytes bytes = EmfWithFrame(c.left, c.top, c.right, c.bottom);
            const auto path = folder.Write("frame.emf", bytes);
            const std::string outcomes[] = {
                Outcome([&path] { return ReadPictureInfo(path); }),
                Outcome([&bytes] {
                    MemorySource source(bytes);
                    return ReadPictureInfo("emf", source);
                }),
            };
            for (const std::string& outcome : outcomes) {
                if (!c.refused) {
                    EXPECT_EQ(outcome, c.size);
                    continue;
                }
                EXPECT_EQ(outcome.rfind("not a readable metafile (", 0), 0u) << outcome;
                EXPECT_NE(outcome.find("(" + c.size), std::string::npos) << outcome;
            }
        }
    }

} // namespace
} // namespace rastrel
