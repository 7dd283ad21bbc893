/*
 * Checks that Windows bitmap files come out as the right RasterImage in both reader flavours. A
 * BitmapBuilder describes a picture and lays out its bytes, which go straight to ParseBitmap or
 * through a temporary file to LoadFromFile or ReadBitmapFile. Expected colours are worked out from
 * the stored values, by ColourOf or by a palette lookup, without help from the reader, and Colours
 * flattens an image into the same order for comparison. Run-length files in the RasterImage
 * flavour stay encoded after loading, so SetPixelFormat24 has to run before their pixels are read.
 */
#include "common/error.h"
#include "common/file_error.h"
#include "formats/bitmap_file.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>

namespace rastrel {
namespace {

    using test::BitmapBuilder;
    using test::BitmapField;
    using test::RleWriter;

    RasterImage Parse(const BitmapBuilder& builder,
        BitmapFlavour flavour = BitmapFlavour::RasterImage, BitmapInfo* info = nullptr)
    {
        // The buffer lives only as long as this call, so the returned image must hold pixels of
        // its own; the tests read it after the buffer is gone.
        const std::vector<std::uint8_t> bytes = builder.Build();
        return ParseBitmap(bytes, flavour, info);
    }

    // Every pixel's colour, through the palette at 8 bits or fewer, row by row from the top.
    std::vector<std::int32_t> Colours(const RasterImage& image)
    {
        std::vector<std::int32_t> colours;
        for (std::int32_t y = 0; y < image.Height(); ++y)
            for (std::int32_t x = 0; x < image.Width(); ++x) {
                const std::int32_t pixel = image.GetPixels(x, y);
                // GetPixels gives a palette index up to 8 bits and a finished colour above that.
                // It throws on an image that is still run-length encoded, so callers convert such
                // an image first.
                colours.push_back(image.BitCount() > 8 ? pixel : image.GetColors(pixel));
            }
        return colours;
    }

    std::vector<std::int32_t> RandomPalette(std::mt19937& rng, std::size_t size)
    {
        // A colour has red in the low byte, green above it and blue in bits 16 to 23; the upper
        // bound keeps the top byte 0.
        std::uniform_int_distribution<std::int32_t> colour(0, 0xFFFFFF);
        std::vector<std::int32_t> palette(size);
        for (auto& c : palette)
            c = colour(rng);
        return palette;
    }

    // Values up to `maxValue` in runs of random length, so run-length streams get both runs and
    // absolute stretches.
    std::vector<std::uint32_t> RandomValues(
        std::mt19937& rng, std::int32_t width, std::int32_t height, std::uint32_t maxValue)
    {
        std::uniform_int_distribution<std::uint32_t> value(0, maxValue);
        std::uniform_int_distribution<int> runLength(1, 6);
        std::vector<std::uint32_t> values;
        // The last run may overshoot by up to five values, which the resize below cuts off. Runs
        // take no notice of row ends: at width 13 a run can begin in column 11 and go on into the
        // next row.
        while (values.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            values.insert(values.end(), static_cast<std::size_t>(runLength(rng)), value(rng));
        values.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return values;
    }

    // The colour a stored value stands for, with the default masks at 16 and 32 bits.
    std::int32_t ColourOf(
        int bitCount, std::uint32_t value, const std::vector<std::int32_t>& palette)
    {
        switch (bitCount) {
        case 16:
            // Five bits per channel move up by three without filling the low bits: 0x7C00 gives
            // red 31 << 3 = 0xF8, and 0x7FFF gives 0xF8F8F8 rather than pure white.
            return static_cast<std::int32_t>(((value >> 10 & 31) << 3)
                | ((value >> 5 & 31) << 3) << 8 | ((value & 31) << 3) << 16);
        case 24:
            return static_cast<std::int32_t>(value);
        case 32:
            // Red and blue change places, because the default masks keep red in bits 16 to 23 and
            // a colour keeps it in the low byte: 0x00FF8040 becomes 0x4080FF.
            return static_cast<std::int32_t>(
                (value >> 16 & 0xFF) | (value >> 8 & 0xFF) << 8 | (value & 0xFF) << 16);
        default:
            // An index past a short palette counts as black, the same answer the image gives in
            // the short-palette test below.
            return value < palette.size() ? palette[value] : 0;
        }
    }

    // A folder of this test program's own: test programs running side by side (another build's
    // among them) write files of the same names.
    std::filesystem::path TempPath(const std::string& name)
    {
        // Built on the first call and shared by the later ones, so the tests of this program must
        // pick file names that differ from one another.
        static const test::TempFolder folder;
        return folder / name;
    }

    TEST(BitmapFile, OneBitInkReadsThroughThePaletteUntilConverted)
    {
        BitmapBuilder builder(9, 3, 1);
        // With white as entry 0, the untouched pixels come out white. Column 8 of the 9-pixel row
        // is the first bit of its second byte, so the test also crosses a byte border.
        builder.Palette({ White, Black }).Pixel(2, 1, 1).Pixel(8, 2, 1);
        const auto path = TempPath("one_bit.bmp");
        test::WriteBytes(path, builder.Build());

        RasterImage image;
        LoadFromFile(image, path);
        ASSERT_EQ(image.BitCount(), 1);
        EXPECT_EQ(image.GetPixels(2, 1), 1);
        EXPECT_EQ(image.GetColors(1), Black);
        EXPECT_EQ(image.GetPixels(0, 0), 0);
        EXPECT_EQ(image.GetColors(0), White);

        // After the conversion GetPixels answers with colours, so the pixel that read as index 1
        // above now reads as Black.
        image.SetPixelFormat24();
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_EQ(image.GetPixels(2, 1), Black);
        EXPECT_EQ(image.GetPixels(8, 2), Black);
        EXPECT_EQ(image.GetPixels(0, 0), White);
        EXPECT_EQ(image.GetPixels(8, 0), White);
    }

    TEST(BitmapFile, HeaderSizesAcceptedByEachFlavour)
    {
        struct Case {
            // Sizes 12, 40, 108 and 124 are the core, info, V4 and V5 headers.
            std::uint32_t headerSize;
            bool rasterImage;
            bool deviceBitmap;
        };
        // The raster image's own reader takes the headers that current editors write too, with
        // the same pixels as the device bitmap; other sizes are refused by both.
        const Case cases[] = { { 12, true, true }, { 40, true, true }, { 108, true, true },
            { 124, true, true }, { 64, false, false }, { 56, false, false } };
        std::mt19937 rng(7);
        const auto palette = RandomPalette(rng, 256);
        const auto values = RandomValues(rng, 5, 4, 255);
        std::vector<std::int32_t> expected;
        for (const auto v : values)
            expected.push_back(palette[v]);

        for (const Case& c : cases) {
            BitmapBuilder builder(5, 4, 8);
            builder.HeaderSize(c.headerSize).Palette(palette).Pixels(values);
            for (const auto& [flavour, accepted] :
                { std::pair { BitmapFlavour::RasterImage, c.rasterImage },
                    std::pair { BitmapFlavour::DeviceBitmap, c.deviceBitmap } }) {
                if (!accepted) {
                    EXPECT_THROW(Parse(builder, flavour), Error) << c.headerSize;
                    continue;
                }
                // A fresh info for each parse, so a value left by the other flavour cannot satisfy
                // the check on HeaderSize.
                BitmapInfo info;
                const RasterImage image = Parse(builder, flavour, &info);
                EXPECT_EQ(info.HeaderSize, c.headerSize);
                EXPECT_EQ(Colours(image), expected) << c.headerSize;
            }
        }
    }

    class BitmapRowOrder : public ::testing::TestWithParam<int> { };

    TEST_P(BitmapRowOrder, TopDownReadsLikeBottomUp)
    {
        const int bitCount = GetParam();
        std::mt19937 rng(100u + static_cast<unsigned>(bitCount));
        // Thirteen pixels leave padding at nearly all depths: 39 bytes grow to 40 at 24 bits, and
        // 7 to 8 at 4 bits, where half a byte is unused too. Only 32 bits, with 52 bytes, needs
        // none.
        const std::int32_t width = 13;
        const std::int32_t height = 6;
        // The default 16-bit masks cover 15 bits, hence 0x7FFF; at 32 bits the top byte lies
        // outside the masks and stays 0 here.
        const std::uint32_t maxValue
            = bitCount <= 8 ? (1u << bitCount) - 1 : (bitCount == 16 ? 0x7FFF : 0xFFFFFF);
        const auto values = RandomValues(rng, width, height, maxValue);
        const auto palette
            = bitCount <= 8 ? RandomPalette(rng, 1u << bitCount) : std::vector<std::int32_t> {};
        std::vector<std::int32_t> expected;
        for (const auto v : values)
            expected.push_back(ColourOf(bitCount, v, palette));

        for (const bool topDown : { false, true }) {
            BitmapBuilder builder(width, height, bitCount);
            // Pixels takes its values from the top row down in both orders, so one list of
            // expected colours serves both files.
            builder.Pixels(values).TopDown(topDown);
            if (!palette.empty())
                builder.Palette(palette);
            BitmapInfo info;
            const RasterImage image = Parse(builder, BitmapFlavour::RasterImage, &info);
            EXPECT_EQ(info.TopDown, topDown);
            EXPECT_EQ(info.FileBitCount, bitCount);
            // The file marks top-down rows with a negative height, but the image must report the
            // positive one.
            EXPECT_EQ(image.Height(), height);
            // Depths of 16 and 32 bits are turned into 24 while loading; the others keep their own
            // depth.
            EXPECT_EQ(image.BitCount(), bitCount <= 8 ? bitCount : 24);
            EXPECT_EQ(Colours(image), expected) << (topDown ? "top-down" : "bottom-up");
        }
    }

    INSTANTIATE_TEST_SUITE_P(Depths, BitmapRowOrder, ::testing::Values(1, 4, 8, 16, 24, 32),
        [](const auto& named) { return std::to_string(named.param) + "Bits"; });

    TEST(BitmapFile, CoreHeaderReadsThreeBytePaletteEntries)
    {
        std::mt19937 rng(12);
        // Depths 16 and 32 are left out because a core header with either is refused, as the
        // malformed files show.
        for (const int bitCount : { 1, 4, 8, 24 }) {
            const std::uint32_t maxValue = bitCount <= 8 ? (1u << bitCount) - 1 : 0xFFFFFF;
            const auto values = RandomValues(rng, 7, 3, maxValue);
            const auto palette
                = bitCount <= 8 ? RandomPalette(rng, 1u << bitCount) : std::vector<std::int32_t> {};
            BitmapBuilder builder(7, 3, bitCount);
            builder.HeaderSize(12).Pixels(values);
            if (!palette.empty())
                builder.Palette(palette);
            std::vector<std::int32_t> expected;
            for (const auto v : values)
                expected.push_back(ColourOf(bitCount, v, palette));

            BitmapInfo info;
            const RasterImage image = Parse(builder, BitmapFlavour::RasterImage, &info);
            EXPECT_EQ(image.BitCount(), bitCount);
            EXPECT_EQ(image.Palette(), palette) << bitCount << " bits";
            EXPECT_EQ(Colours(image), expected) << bitCount << " bits";
            // The 12-byte header has no resolution fields, so the reader has to report 0 instead
            // of bytes that belong to the palette or pixels.
            EXPECT_EQ(info.XPelsPerMeter, 0);
            EXPECT_EQ(info.YPelsPerMeter, 0);
        }
    }

    TEST(BitmapFile, MaskedPixelsBecomeTwentyFourBits)
    {
        struct Case {
            const char* name;
            int bitCount;
            std::uint32_t headerSize;
            // With no value here the test leaves Bitfields uncalled and the reader falls back on
            // its default masks.
            std::optional<std::array<std::uint32_t, 3>> masks;
            std::uint32_t stored;
            std::int32_t colour;
        };
        using Masks = std::array<std::uint32_t, 3>;
        // The green channel is one bit wider than the others, so white keeps 63 << 2 = 0xFC in
        // green beside 0xF8 in red and blue.
        const Masks rgb565 { 0xF800, 0x07E0, 0x001F };
        const Masks bytesRgb { 0x0000FF, 0x00FF00, 0xFF0000 };
        // Channels wider than a byte lose their low bits: bit 29 is the top of red, 0x200 within
        // the channel, and 0x200 >> 2 = 0x80. Narrow ones move up instead, so a two-bit 3 becomes
        // 3 << 6 = 0xC0.
        const Masks tenBits { 0x3FF00000, 0x000FFC00, 0x000003FF };
        const Case cases[] = {
            { "16-bit white has no pure white", 16, 40, std::nullopt, 0x7FFF, 0xF8F8F8 },
            { "16-bit default red", 16, 40, std::nullopt, 0x7C00, 0x0000F8 },
            { "16-bit default blue", 16, 40, std::nullopt, 0x001F, 0xF80000 },
            { "32-bit default", 32, 40, std::nullopt, 0x00FF8040, 0x4080FF },
            { "565 white", 16, 40, rgb565, 0xFFFF, 0xF8FCF8 },
            { "565 green", 16, 40, rgb565, 0x07E0, 0x00FC00 },
            { "two-bit channels move up", 16, 40, Masks { 0x0003, 0x000C, 0x0030 }, 0x0003,
                0x0000C0 },
            { "32-bit red in the low byte", 32, 40, bytesRgb, 0x00332211, 0x332211 },
            { "ten-bit white", 32, 40, tenBits, 0x3FFFFFFF, 0xFFFFFF },
            { "ten-bit top red bit", 32, 40, tenBits, 0x20000000, 0x000080 },
            { "masks inside a 108-byte header", 32, 108, bytesRgb, 0x00332211, 0x332211 },
            { "masks inside a 124-byte header", 16, 124, rgb565, 0xF800, 0x0000F8 },
            { "124-byte header without bit fields", 16, 124, std::nullopt, 0x7FFF, 0xF8F8F8 },
        };
        for (const Case& c : cases) {
            BitmapBuilder builder(3, 2, c.bitCount);
            builder.HeaderSize(c.headerSize).Pixel(1, 1, c.stored);
            if (c.masks)
                builder.Bitfields((*c.masks)[0], (*c.masks)[1], (*c.masks)[2]);
            // The 40-byte headers go through one flavour and the longer ones through the other, so
            // the table exercises mask handling in both readers.
            const RasterImage image = Parse(builder,
                c.headerSize == 40 ? BitmapFlavour::RasterImage : BitmapFlavour::DeviceBitmap);
            EXPECT_EQ(image.BitCount(), 24) << c.name;
            EXPECT_EQ(image.GetPixels(1, 1), c.colour) << c.name;
            EXPECT_EQ(image.GetPixels(0, 0), 0) << c.name;
        }
    }

    class BitmapRunLength : public ::testing::TestWithParam<std::tuple<int, bool>> {
    protected:
        int bitCount() const { return std::get<0>(GetParam()); }
        bool topDown() const { return std::get<1>(GetParam()); }
    };

    TEST_P(BitmapRunLength, ConvertedEqualsTheUncompressedFile)
    {
        std::mt19937 rng(55u + static_cast<unsigned>(bitCount()));
        const std::int32_t width = 37;
        const std::int32_t height = 11;
        const auto values = RandomValues(rng, width, height, (1u << bitCount()) - 1);
        const auto palette = RandomPalette(rng, 1u << bitCount());
        BitmapBuilder plain(width, height, bitCount());
        plain.Palette(palette).Pixels(values).TopDown(topDown());
        // The copy is taken before Rle, so both files share palette, values and row order and
        // differ in the encoding alone.
        BitmapBuilder encoded = plain;
        encoded.Rle();

        RasterImage reference = Parse(plain);
        RasterImage image = Parse(encoded);
        EXPECT_EQ(image.GetCompression(), bitCount() == 8 ? Compression::Rle8 : Compression::Rle4);
        // This flavour keeps the stream as it is in the file, so no pixel can be read until
        // SetPixelFormat24 has decoded it.
        EXPECT_THROW(image.GetPixels(0, 0), Error);
        reference.SetPixelFormat24();
        image.SetPixelFormat24();
        EXPECT_EQ(Colours(image), Colours(reference));
    }

    TEST_P(BitmapRunLength, DeviceBitmapDecodesAtItsOwnDepth)
    {
        std::mt19937 rng(77u + static_cast<unsigned>(bitCount()));
        const std::int32_t width = 29;
        const std::int32_t height = 9;
        const auto values = RandomValues(rng, width, height, (1u << bitCount()) - 1);
        BitmapBuilder plain(width, height, bitCount());
        // No palette is set, because the rows are compared as stored indexes and not as colours.
        plain.Pixels(values).TopDown(topDown());
        BitmapBuilder encoded = plain;
        encoded.Rle();

        const RasterImage reference = Parse(plain);
        const RasterImage image = Parse(encoded, BitmapFlavour::DeviceBitmap);
        ASSERT_EQ(image.GetCompression(), Compression::None);
        ASSERT_EQ(image.BitCount(), bitCount());
        // Must hold before the memcmp below, which reads a full stride from both images.
        ASSERT_EQ(image.Stride(), reference.Stride());
        // The comparison takes in the row padding: 29 pixels at 8 bits fill 29 of 32 bytes, and
        // the three left over must match as well.
        for (std::int32_t y = 0; y < height; ++y)
            EXPECT_EQ(std::memcmp(image.Row(y), reference.Row(y), image.Stride()), 0)
                << "row " << y;
    }

    INSTANTIATE_TEST_SUITE_P(Streams, BitmapRunLength,
        ::testing::Combine(::testing::Values(8, 4), ::testing::Bool()), [](const auto& named) {
            return "Rle" + std::to_string(std::get<0>(named.param))
                + (std::get<1>(named.param) ? "TopDown" : "BottomUp");
        });

    TEST(BitmapFile, RunLengthStreamMayEndWithoutTheEndOfBitmapMark)
    {
        BitmapBuilder builder(4, 2, 8);
        // The only run fills the first encoded row, which is the bottom one, y = 1. The stream
        // then stops, and the top row must stay at index 0.
        builder.Rle().PixelData(RleWriter(8).Run(4, 3).Bytes());
        const RasterImage image = Parse(builder, BitmapFlavour::DeviceBitmap);
        for (std::int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(image.GetPixels(x, 1), 3);
            EXPECT_EQ(image.GetPixels(x, 0), 0);
        }
    }

    TEST(BitmapFile, ColourCountBelowTheDepthKeepsAShortPalette)
    {
        BitmapBuilder builder(4, 1, 8);
        // Value 200 has no entry among the three colours; it must read as 0 both through GetColors
        // and after the conversion.
        builder.Palette({ Red, Blue, White }).Pixels({ 0, 1, 2, 200 });
        RasterImage image = Parse(builder);
        EXPECT_EQ(image.Palette().size(), 3u);
        EXPECT_EQ(image.GetColors(2), White);
        EXPECT_EQ(image.GetColors(200), 0);
        image.SetPixelFormat24();
        EXPECT_EQ(Colours(image), (std::vector<std::int32_t> { Red, Blue, White, Black }));
    }

    TEST(BitmapFile, ColourCountAboveTwoHundredFiftySixReadsTheFirst256)
    {
        std::mt19937 rng(3);
        const auto palette = RandomPalette(rng, 300);
        // After a 40-byte header, 300 entries put the pixels at 14 + 40 + 1200 = 1254. A reader
        // counting on 256 entries would start at 1078, still inside the palette.
        BitmapBuilder builder(3, 2, 8);
        builder.Palette(palette).Pixels({ 0, 255, 17, 1, 2, 3 });
        RasterImage image = Parse(builder);
        ASSERT_EQ(image.Palette().size(), 256u);
        EXPECT_EQ(image.GetColors(255), palette[255]);
        // The pixels come after all 300 entries; only the offset field says so.
        EXPECT_EQ(image.GetPixels(1, 0), 255);
        EXPECT_EQ(image.GetPixels(2, 1), 3);
    }

    TEST(BitmapFile, PixelsStartAtTheOffsetField)
    {
        BitmapBuilder builder(2, 2, 24);
        // Two opposite corners are coloured, so a start that is off by some bytes shifts the
        // colours and swapped rows or columns show up.
        builder.GapBeforePixels(7).Pixel(0, 0, Red).Pixel(1, 1, Blue);
        const RasterImage image = Parse(builder);
        EXPECT_EQ(Colours(image), (std::vector<std::int32_t> { Red, Black, Black, Blue }));
    }

    TEST(BitmapFile, ReportsTheResolutionOfTheHeader)
    {
        BitmapBuilder builder(2, 2, 24);
        // About 300 and 100 dots per inch; the two differ so that exchanged axes are noticed.
        builder.Set(BitmapField::XPelsPerMeter, 11811).Set(BitmapField::YPelsPerMeter, 3937);
        BitmapInfo info;
        Parse(builder, BitmapFlavour::DeviceBitmap, &info);
        EXPECT_EQ(info.XPelsPerMeter, 11811);
        EXPECT_EQ(info.YPelsPerMeter, 3937);
    }

    // Reading from disk hands the file's own buffer over to the raster; it must give the same
    // picture as parsing borrowed bytes.
    TEST(BitmapFile, ReadingFromDiskEqualsParsingBytes)
    {
        std::mt19937 rng(9);
        std::vector<BitmapBuilder> files;
        files.emplace_back(21, 5, 1);
        files.back().Pixels(RandomValues(rng, 21, 5, 1));
        files.emplace_back(6, 4, 24);
        files.back().Pixels(RandomValues(rng, 6, 4, 0xFFFFFF)).TopDown();
        files.emplace_back(9, 3, 8);
        files.back().Pixels(RandomValues(rng, 9, 3, 255)).Rle();
        files.emplace_back(11, 3, 4);
        // The gap moves the encoded block away from the palette's end, so a buffer taken over
        // whole must still be read from the offset field.
        files.back().Pixels(RandomValues(rng, 11, 3, 15)).Rle().GapBeforePixels(3);

        int n = 0;
        for (const BitmapBuilder& builder : files) {
            const auto bytes = builder.Build();
            const auto path = TempPath("disk_" + std::to_string(n++) + ".bmp");
            test::WriteBytes(path, bytes);
            for (const auto flavour : { BitmapFlavour::RasterImage, BitmapFlavour::DeviceBitmap }) {
                RasterImage fromDisk = ReadBitmapFile(path, flavour);
                RasterImage fromBytes = ParseBitmap(bytes, flavour);
                EXPECT_EQ(fromDisk.GetCompression(), fromBytes.GetCompression()) << path;
                EXPECT_EQ(fromDisk.Palette(), fromBytes.Palette()) << path;
                // Needed for the run-length files, which the RasterImage flavour leaves encoded;
                // the comparison above covers the state before conversion.
                fromDisk.SetPixelFormat24();
                fromBytes.SetPixelFormat24();
                EXPECT_EQ(Colours(fromDisk), Colours(fromBytes)) << path;
            }
        }
    }

    TEST(BitmapFile, FailedLoadKeepsThePreviousPicture)
    {
        BitmapBuilder good(3, 2, 24);
        good.Pixel(2, 1, Red);
        const auto goodPath = TempPath("keep_good.bmp");
        test::WriteBytes(goodPath, good.Build());
        BitmapBuilder bad(5, 5, 24);
        // Sixty bytes hold the 54 bytes of headers and six bytes of pixels, where five rows of 16
        // bytes are needed. The load thus fails after the headers have already given a new size.
        bad.Truncate(60);
        const auto badPath = TempPath("keep_bad.bmp");
        test::WriteBytes(badPath, bad.Build());

        RasterImage image;
        LoadFromFile(image, goodPath);
        EXPECT_THROW(LoadFromFile(image, badPath), Error);
        EXPECT_THROW(LoadFromFile(image, TempPath("no_such_file.bmp")), Error);
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.Height(), 2);
        EXPECT_EQ(image.GetPixels(2, 1), Red);
    }

    TEST(BitmapFile, MissingFileGivesTheUsersFileErrorText)
    {
        RasterImage image;
        try {
            LoadFromFile(image, TempPath("missing.bmp"));
            // FAIL records the failure and returns without throwing, so the handler below cannot
            // mistake it for the expected Error.
            FAIL() << "a missing file loaded";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), FileNotFoundText);
        }
    }

} // namespace
} // namespace rastrel
