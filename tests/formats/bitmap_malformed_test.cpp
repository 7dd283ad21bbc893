// Malformed bitmap files: each must end in Error from both readers, with the reason that fits the
// fault, never in a crash or a read outside the file. Run under the address and undefined-behaviour
// sanitizers.
#include "common/error.h"
#include "formats/bitmap_file.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>

namespace rastrel {
namespace {

    using test::BitmapBuilder;
    using test::BitmapField;
    using test::RleWriter;

    using Bytes = std::vector<std::uint8_t>;

    // Builds a file with one field overwritten while the rest keeps the layout of the old value,
    // so a width of 1000 still has the pixel bytes of five columns. The builder comes by value and
    // the caller's stays unchanged. The 64-bit value holds negative sizes as well as 0xFFFFFFFF.
    Bytes WithField(BitmapBuilder builder, BitmapField field, std::int64_t value)
    {
        return builder.Set(field, value).Build();
    }

    // Builds the file once to learn its full length and again to cut it. The count must not exceed
    // that length, or the unsigned subtraction wraps round.
    Bytes CutBy(const BitmapBuilder& builder, std::size_t missing)
    {
        BitmapBuilder cut = builder;
        return cut.Truncate(builder.Build().size() - missing).Build();
    }

    // At 24 bits a row takes 15 bytes padded to 16, so the pixel block has 48 bytes; the cases
    // that cut or shift it by one byte rely on there being nothing to spare.
    BitmapBuilder Plain(int bitCount) { return BitmapBuilder(5, 3, bitCount); }

    BitmapBuilder Core(int bitCount)
    {
        // A named builder is needed because HeaderSize is called on it before it is returned by
        // value.
        BitmapBuilder builder(5, 3, bitCount);
        builder.HeaderSize(12);
        return builder;
    }

    BitmapBuilder Masked16()
    {
        BitmapBuilder builder(5, 3, 16);
        // The masks follow the 40-byte header, in bytes 54 to 65 of the file, so a cut at 60 falls
        // inside the green one.
        builder.Bitfields(0xF800, 0x07E0, 0x001F);
        return builder;
    }

    BitmapBuilder Encoded(int bitCount)
    {
        BitmapBuilder builder(4, 2, bitCount);
        // The values stay at 3 or below so that the same picture fits 4 and 8 bits. The stream is
        // sound, and the cases built on it spoil only the dimensions.
        builder.Pixels({ 1, 1, 2, 3, 3, 3, 3, 1 }).Rle();
        return builder;
    }

    // A 4 x 2 picture whose pixel block is the given stream.
    Bytes Stream(int bitCount, const RleWriter& stream, bool topDown = false)
    {
        BitmapBuilder builder(4, 2, bitCount);
        // PixelData puts the given bytes in place of an encoded picture, so the headers are good
        // and any refusal comes from the stream itself.
        return builder.Rle().TopDown(topDown).PixelData(stream.Bytes()).Build();
    }

    // The reader's refusal of a file, with the reason it gives.
    std::string Unreadable(const std::string& why)
    {
        return "not a readable Windows bitmap (" + why + ")";
    }

    // The walk's refusal of a run-length stream, at the position where it stopped.
    std::string BadStream(const std::string& what, int row, int column)
    {
        // Rows count in the order of the stream: row 0 is the first encoded line, the bottom of a
        // bottom-up picture and the top of a top-down one. The column is where the refused
        // instruction began, or where a refused delta would have landed.
        return "run-length data " + what + " (encoded row " + std::to_string(row) + ", column "
            + std::to_string(column) + ")";
    }

    struct MalformedCase {
        // Serves as the test's name and as its file name, so it must be unique and made of
        // letters, digits or underscores, as GoogleTest demands.
        std::string name;
        std::string reason; // the whole error text, the same from both readers
        // A function rather than the bytes, so listing the corpus builds no files; a test builds
        // its own when it runs.
        std::function<Bytes()> bytes;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // MalformedCase. Without it, failure messages would show the raw bytes of the object.
    void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

    // The table behind both parameterised tests. Its texts are compared in full, so a change of
    // wording in the reader has to be made here too. A case with several faults also fixes which
    // check comes first, since just one reason is accepted.
    std::vector<MalformedCase> Corpus()
    {
        const std::string badMagic = Unreadable("bad magic");
        const std::string shortHeaders = Unreadable("file shorter than its headers");
        const std::string paletteCut = Unreadable("palette past the end of the file");
        const std::string maskZero = Unreadable("a colour mask is 0");
        const std::string offsetPastTheEnd
            = Unreadable("pixel data offset past the end of the file");
        const std::string pixelsPastTheEnd = Unreadable("pixel data past the end of the file");
        // Takes the size as text because the reader must print it unsigned: 0xFFFFFFFF appears as
        // 4294967295 and not as -1.
        auto headerSize = [](const std::string& size) {
            return Unreadable("unsupported information header size " + size);
        };
        auto bitCount
            = [](int bits) { return Unreadable("unsupported bit count " + std::to_string(bits)); };
        auto compression = [](const std::string& value, int bits) {
            return Unreadable("unsupported compression " + value + " at " + std::to_string(bits)
                + " bits per pixel");
        };
        // The height appears without its sign, so a top-down file with height -2147483647 is
        // reported as 5 x 2147483647.
        auto tooLarge = [](const std::string& size, int bits) {
            return Unreadable("picture too large (" + size + " pixels at " + std::to_string(bits)
                + " bits per pixel)");
        };
        // These fragments go through BadStream, which adds the position, so one fault can be
        // expected at different places.
        const std::string runLeaves = "has a run that leaves the picture";
        const std::string absoluteLeaves = "has an absolute run that leaves the picture";
        const std::string absolutePastTheData = "has an absolute run past the end of the data";
        const std::string deltaLeaves = "has a delta that leaves the picture";
        const std::string endsInside = "ends inside an instruction";

        // The groups run roughly from the headers to the pixel block. A new case should leave the
        // parts tested before its fault intact, or the reader stops with another reason.
        std::vector<MalformedCase> cases = {
            // Too short for the headers, or not a bitmap at all.
            { "EmptyFile", badMagic, [] { return Bytes {}; } },
            { "OneByte", badMagic, [] { return Bytes { 'B' }; } },
            { "BadMagic", badMagic,
                [] { return WithField(Plain(24), BitmapField::Magic, 'B' | 'A' << 8); } },
            { "SwappedMagic", badMagic,
                [] { return WithField(Plain(24), BitmapField::Magic, 'M' | 'B' << 8); } },
            { "OnlyTheFileHeader", shortHeaders, [] { return Plain(24).Truncate(14).Build(); } },
            { "HeaderSizeCut", shortHeaders, [] { return Plain(24).Truncate(16).Build(); } },
            { "InfoHeaderCut", shortHeaders, [] { return Plain(24).Truncate(40).Build(); } },
            { "CoreHeaderCut", shortHeaders, [] { return Core(24).Truncate(22).Build(); } },
            { "V5HeaderCut", shortHeaders,
                [] { return Plain(24).HeaderSize(124).Truncate(100).Build(); } },

            // Information header sizes neither reader knows.
            { "HeaderSize0", headerSize("0"),
                [] { return WithField(Plain(24), BitmapField::HeaderSize, 0); } },
            { "HeaderSize13", headerSize("13"),
                [] { return WithField(Plain(24), BitmapField::HeaderSize, 13); } },
            { "HeaderSize39", headerSize("39"),
                [] { return WithField(Plain(24), BitmapField::HeaderSize, 39); } },
            { "HeaderSize52", headerSize("52"),
                [] { return WithField(Plain(24), BitmapField::HeaderSize, 52); } },
            { "HeaderSize64", headerSize("64"),
                [] { return WithField(Plain(24), BitmapField::HeaderSize, 64); } },
            { "HeaderSizeMax", headerSize("4294967295"),
                [] { return WithField(Plain(24), BitmapField::HeaderSize, 0xFFFFFFFF); } },

            // Dimensions.
            { "WidthZero", Unreadable("width 0 is not above 0"),
                [] { return WithField(Plain(24), BitmapField::Width, 0); } },
            { "WidthNegative", Unreadable("width -5 is not above 0"),
                [] { return WithField(Plain(24), BitmapField::Width, -5); } },
            { "WidthMin", Unreadable("width -2147483648 is not above 0"),
                [] { return WithField(Plain(24), BitmapField::Width, INT32_MIN); } },
            { "HeightZero", Unreadable("height is 0"),
                [] { return WithField(Plain(24), BitmapField::Height, 0); } },
            { "HeightMin", Unreadable("height out of range"),
                [] { return WithField(Plain(24), BitmapField::Height, INT32_MIN); } },
            { "CoreWidthZero", Unreadable("width 0 is not above 0"),
                [] { return WithField(Core(24), BitmapField::Width, 0); } },
            { "CoreHeightZero", Unreadable("height is 0"),
                [] { return WithField(Core(24), BitmapField::Height, 0); } },

            // Bit counts.
            { "BitCount0", bitCount(0),
                [] { return WithField(Plain(24), BitmapField::BitCount, 0); } },
            { "BitCount2", bitCount(2),
                [] { return WithField(Plain(24), BitmapField::BitCount, 2); } },
            { "BitCount7", bitCount(7),
                [] { return WithField(Plain(24), BitmapField::BitCount, 7); } },
            { "BitCount15", bitCount(15),
                [] { return WithField(Plain(24), BitmapField::BitCount, 15); } },
            { "BitCount48", bitCount(48),
                [] { return WithField(Plain(24), BitmapField::BitCount, 48); } },
            { "BitCountMax", bitCount(65535),
                [] { return WithField(Plain(24), BitmapField::BitCount, 0xFFFF); } },
            { "CoreBitCount16", bitCount(16),
                [] { return WithField(Core(24), BitmapField::BitCount, 16); } },
            { "CoreBitCount32", bitCount(32),
                [] { return WithField(Core(24), BitmapField::BitCount, 32); } },

            // Compression that does not fit the depth, or that nobody reads.
            { "Rle8AtFourBits", compression("1", 4),
                [] { return WithField(Plain(4), BitmapField::Compression, 1); } },
            { "Rle4AtEightBits", compression("2", 8),
                [] { return WithField(Plain(8), BitmapField::Compression, 2); } },
            { "Rle8At24Bits", compression("1", 24),
                [] { return WithField(Plain(24), BitmapField::Compression, 1); } },
            { "BitfieldsAtEightBits", compression("3", 8),
                [] { return WithField(Plain(8), BitmapField::Compression, 3); } },
            { "BitfieldsAt24Bits", compression("3", 24),
                [] { return WithField(Plain(24), BitmapField::Compression, 3); } },
            { "CompressionJpeg", compression("4", 24),
                [] { return WithField(Plain(24), BitmapField::Compression, 4); } },
            { "CompressionPng", compression("5", 24),
                [] { return WithField(Plain(24), BitmapField::Compression, 5); } },
            { "AlphaBitfields", compression("6", 16),
                [] { return WithField(Masked16(), BitmapField::Compression, 6); } },
            { "CompressionMax", compression("4294967295", 24),
                [] { return WithField(Plain(24), BitmapField::Compression, 0xFFFFFFFF); } },

            // Palettes and masks that run past the end of the file.
            { "PaletteCut", paletteCut,
                [] {
                    BitmapBuilder builder = Plain(8);
                    // Leaves 100 bytes, 25 entries of four bytes, out of the 256 that 8 bits call
                    // for.
                    return builder.Truncate(builder.PaletteOffset() + 100).Build();
                } },
            { "CorePaletteCut", paletteCut,
                [] {
                    BitmapBuilder builder = Core(8);
                    // Core palette entries take three bytes, so this cut leaves 255 of 256: the
                    // palette is short by exactly one entry.
                    return builder.Truncate(builder.PaletteOffset() + 3 * 255).Build();
                } },
            { "ColourCountPastTheFile", paletteCut,
                [] { return WithField(Plain(1), BitmapField::ColorCount, 200); } },
            { "ColourCountMax", paletteCut,
                [] { return WithField(Plain(1), BitmapField::ColorCount, 0xFFFFFFFF); } },
            { "MasksCut", Unreadable("colour masks past the end of the file"),
                [] { return Masked16().Truncate(60).Build(); } },
            { "RedMaskZero", maskZero,
                [] { return WithField(Masked16(), BitmapField::RedMask, 0); } },
            { "GreenMaskZero", maskZero,
                [] { return WithField(Masked16(), BitmapField::GreenMask, 0); } },
            { "BlueMaskZero", maskZero,
                [] { return WithField(Masked16(), BitmapField::BlueMask, 0); } },
            { "V4MaskZero", maskZero,
                [] {
                    BitmapBuilder builder(3, 2, 32);
                    builder.HeaderSize(108).Bitfields(0xFF, 0xFF00, 0xFF0000);
                    // In a 108-byte header the masks are fields of the header itself, and the zero
                    // must be noticed there just as it is in masks that follow a 40-byte header.
                    return builder.Set(BitmapField::GreenMask, 0).Build();
                } },

            // The pixel block.
            { "PixelOffsetPastTheEnd", offsetPastTheEnd,
                [] {
                    const BitmapBuilder builder = Plain(24);
                    // One byte beyond the length is the smallest offset that lies outside the
                    // file, which tests the border of the check.
                    return WithField(builder, BitmapField::PixelOffset,
                        static_cast<std::int64_t>(builder.Build().size() + 1));
                } },
            { "PixelOffsetMax", offsetPastTheEnd,
                [] { return WithField(Plain(24), BitmapField::PixelOffset, 0xFFFFFFFF); } },
            { "PixelOffsetLeavesOneByteTooFew", pixelsPastTheEnd,
                [] {
                    const BitmapBuilder builder = Plain(24);
                    // The block still starts inside the file, but 47 bytes remain where three rows
                    // of 16 need 48.
                    return WithField(builder, BitmapField::PixelOffset,
                        static_cast<std::int64_t>(builder.PixelOffset() + 1));
                } },
            { "PixelsOneByteShort", pixelsPastTheEnd, [] { return CutBy(Plain(24), 1); } },
            { "TopDownPixelsOneByteShort", pixelsPastTheEnd,
                [] { return CutBy(Plain(24).TopDown(), 1); } },
            { "OneBitPixelsOneByteShort", pixelsPastTheEnd, [] { return CutBy(Plain(1), 1); } },
            { "SixteenBitPixelsShort", pixelsPastTheEnd, [] { return CutBy(Masked16(), 2); } },
            { "CorePixelsShort", pixelsPastTheEnd, [] { return CutBy(Core(8), 1); } },
            { "WidthPastTheData", pixelsPastTheEnd,
                [] { return WithField(Plain(24), BitmapField::Width, 1000); } },
            { "HeightPastTheData", pixelsPastTheEnd,
                [] { return WithField(Plain(24), BitmapField::Height, 1000); } },
            { "TopDownHeightPastTheData", pixelsPastTheEnd,
                [] { return WithField(Plain(24), BitmapField::Height, -1000); } },
            { "CoreWidthPastTheData", pixelsPastTheEnd,
                [] { return WithField(Core(24), BitmapField::Width, 60000); } },

            // Sizes whose products overflow or pass the memory cap.
            { "HugeAt32Bits", tooLarge("2147483647 x 2147483647", 32),
                [] {
                    // Four bytes a pixel make about 2^64 bytes in all, more than a signed 64-bit
                    // number can hold. The size check has to refuse this without forming an
                    // overflowing product.
                    return Plain(32)
                        .Set(BitmapField::Width, INT32_MAX)
                        .Set(BitmapField::Height, INT32_MAX)
                        .Build();
                } },
            { "HugeAtOneBit", tooLarge("2147483647 x 2147483647", 1),
                [] {
                    // One bit a pixel gives rows of 2^28 bytes and a total near 2^59. That fits 64
                    // bits, so here it is the cap and not the overflow that must stop the file.
                    return Plain(1)
                        .Set(BitmapField::Width, INT32_MAX)
                        .Set(BitmapField::Height, INT32_MAX)
                        .Build();
                } },
            { "HugeWidthAt24Bits", tooLarge("2147483647 x 3", 24),
                [] { return WithField(Plain(24), BitmapField::Width, INT32_MAX); } },
            { "HugeTopDownHeight", tooLarge("5 x 2147483647", 24),
                [] { return WithField(Plain(24), BitmapField::Height, -INT32_MAX); } },
            { "HugeRle8", tooLarge("2147483647 x 2147483647", 8),
                [] {
                    // The length of an encoded block says nothing about the picture's size, so the
                    // dimensions have to be refused on their own. The expected text shows that
                    // this happens before the stream is walked.
                    return Encoded(8)
                        .Set(BitmapField::Width, INT32_MAX)
                        .Set(BitmapField::Height, INT32_MAX)
                        .Build();
                } },
            { "Rle4WidthAboveTheCap", tooLarge("2147483647 x 8", 4),
                [] {
                    // Each row needs 2^30 bytes once decoded, so eight rows come to 2^33, although
                    // neither dimension is out of range by itself.
                    return Encoded(4)
                        .Set(BitmapField::Width, INT32_MAX)
                        .Set(BitmapField::Height, 8)
                        .Build();
                } },
            { "Rle8JustAboveTheCap", tooLarge("65537 x 65536", 8),
                [] {
                    // The product is 4295032832, which is 65536 more than 2^32. Counted in 32 bits
                    // it would wrap to 65536 and look like a small picture.
                    return Encoded(8)
                        .Set(BitmapField::Width, 65537)
                        .Set(BitmapField::Height, 65536)
                        .Build();
                } },

            // Run-length streams that leave the picture or the data.
            { "RunPastTheRowEnd", BadStream(runLeaves, 0, 0),
                [] { return Stream(8, RleWriter(8).Run(5, 1)); } },
            { "RunsAddUpPastTheRowEnd", BadStream(runLeaves, 0, 3),
                [] { return Stream(8, RleWriter(8).Run(3, 1).Run(2, 1)); } },
            { "TopDownRunPastTheRowEnd", BadStream(runLeaves, 0, 0),
                [] { return Stream(8, RleWriter(8).Run(5, 1), true); } },
            { "AbsolutePastTheRowEnd", BadStream(absoluteLeaves, 0, 0),
                [] {
                    // The stream holds all five pixels, so the only fault is that they do not fit
                    // the four columns.
                    return Stream(8, RleWriter(8).Absolute({ 1, 2, 3, 4, 5 }));
                } },
            { "AbsolutePastTheData", BadStream(absolutePastTheData, 0, 0),
                [] {
                    // The bytes announce five literal pixels and supply two. Five would overrun
                    // the row of four as well, so the expected reason also fixes the order: the
                    // data is checked before the picture.
                    return Stream(8, RleWriter(8).Raw({ 0, 5, 1, 2 }));
                } },
            { "AbsoluteWithoutItsPadding", BadStream(absolutePastTheData, 0, 0),
                [] {
                    // All three pixels are present and would fit the row. What is missing is the
                    // byte that pads an odd count to an even length, and the reader must ask for
                    // it.
                    return Stream(8, RleWriter(8).Raw({ 0, 3, 1, 2, 3 }));
                } },
            { "DeltaPastTheRight", BadStream(deltaLeaves, 0, 5),
                [] { return Stream(8, RleWriter(8).Delta(5, 0)); } },
            { "DeltaPastTheBottom", BadStream(deltaLeaves, 3, 0),
                [] { return Stream(8, RleWriter(8).Delta(0, 3)); } },
            { "DeltaCut", BadStream("ends inside a delta", 0, 0),
                [] {
                    // A delta needs a step to the right and a step down; only the first is there.
                    return Stream(8, RleWriter(8).Raw({ 0, 2, 1 }));
                } },
            { "TooManyLines", BadStream("has more lines than the picture", 3, 0),
                [] { return Stream(8, RleWriter(8).EndOfLine().EndOfLine().EndOfLine()); } },
            { "RunBelowTheLastLine", BadStream(runLeaves, 2, 0),
                [] { return Stream(8, RleWriter(8).EndOfLine().EndOfLine().Run(1, 1)); } },
            { "LoneTrailingByte", BadStream(endsInside, 0, 1),
                [] { return Stream(8, RleWriter(8).Run(1, 1).Raw({ 0 })); } },
            { "Rle4RunPastTheRowEnd", BadStream(runLeaves, 0, 0),
                [] { return Stream(4, RleWriter(4).Run(5, 0x12)); } },
            { "Rle4AbsolutePastTheRowEnd", BadStream(absoluteLeaves, 0, 0),
                [] {
                    return Stream(4, RleWriter(4).Absolute({ 1, 2, 3, 4, 5 }));
                } },
            { "Rle4AbsolutePastTheData", BadStream(absolutePastTheData, 0, 0),
                [] {
                    // Seven 4-bit pixels take four bytes and two are given. As at 8 bits, the lack
                    // of data is reported ahead of the overrun of the row.
                    return Stream(4, RleWriter(4).Raw({ 0, 7, 0x12, 0x34 }));
                } },
            // The field cuts the stream after the first run and one byte of the end of line; the
            // whole stream would be a good picture.
            { "ImageSizeCutsTheStream", BadStream(endsInside, 0, 4),
                [] {
                    BitmapBuilder builder(4, 2, 8);
                    // The field keeps the bytes 4, 1 and 0. The run has moved the position to
                    // column 4, just past the row, which is allowed as long as nothing more is
                    // drawn there.
                    builder.Rle().PixelData(RleWriter(8).Run(4, 1).EndOfLine().Run(4, 2).Bytes());
                    return builder.Set(BitmapField::ImageSize, 3).Build();
                } },
            { "ImageSizePastTheFile", BadStream(absolutePastTheData, 0, 0),
                [] {
                    BitmapBuilder builder(4, 2, 8);
                    builder.Rle().PixelData(RleWriter(8).Raw({ 0, 5, 1 }).Bytes());
                    // A size larger than the file is not refused for itself: the reader goes on
                    // with the bytes that exist and fails where the absolute run lacks data.
                    return builder.Set(BitmapField::ImageSize, 1000).Build();
                } },
        };
        return cases;
    }

    const char* FlavourName(BitmapFlavour flavour)
    {
        return flavour == BitmapFlavour::RasterImage ? "raster image" : "device bitmap";
    }

    class BitmapMalformed : public ::testing::TestWithParam<MalformedCase> { };

    // Both readers get the same bytes and must give the same text. An exception of another type is
    // not caught, so GoogleTest reports it as a failure.
    TEST_P(BitmapMalformed, FailsInBothReadersForItsReason)
    {
        const Bytes bytes = GetParam().bytes();
        for (const auto flavour : { BitmapFlavour::RasterImage, BitmapFlavour::DeviceBitmap }) {
            SCOPED_TRACE(FlavourName(flavour));
            try {
                ParseBitmap(bytes, flavour);
                // Records the failure without leaving the test, so the second reader is still
                // tried when the first one accepts the file.
                ADD_FAILURE() << "loaded in the " << FlavourName(flavour) << " reader";
            } catch (const Error& e) {
                // The text from what() is compared by content, since the other side is a
                // std::string.
                EXPECT_EQ(e.what(), GetParam().reason);
            }
        }
    }

    TEST_P(BitmapMalformed, LoadFromFileKeepsThePreviousPicture)
    {
        // A folder for this one test, so cases running in parallel processes do not meet.
        const test::TempFolder folder;
        const auto path = folder / (GetParam().name + ".bmp");
        test::WriteBytes(path, GetParam().bytes());
        // The old picture is small and carries one red pixel, so a load that replaced the size,
        // the depth or the pixels before failing would show in the checks below.
        RasterImage image = RasterImage::Blank(2, 2, 24);
        image.SetPixels(1, 1, Red);
        try {
            LoadFromFile(image, path);
            ADD_FAILURE() << "loaded from the file";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), GetParam().reason);
        }
        EXPECT_EQ(image.Width(), 2);
        EXPECT_EQ(image.BitCount(), 24);
        EXPECT_EQ(image.GetPixels(1, 1), Red);
        std::filesystem::remove(path);
    }

    INSTANTIATE_TEST_SUITE_P(Files, BitmapMalformed, ::testing::ValuesIn(Corpus()),
        [](const auto& named) { return named.param.name; });

    // Good files of every kind, the seeds of the truncation and mutation runs.
    std::vector<std::pair<std::string, Bytes>> Seeds()
    {
        // The fixed seed is shared by all the files through the lambda's reference, so adding a
        // seed in the middle changes the values of those after it.
        std::mt19937 rng(21);
        // Values in short runs, so the run-length seeds hold both runs and absolute stretches.
        auto filled = [&](BitmapBuilder builder, std::int32_t width, std::int32_t height,
                          std::uint32_t maxValue) {
            std::uniform_int_distribution<std::uint32_t> value(0, maxValue);
            std::uniform_int_distribution<std::size_t> run(1, 4);
            std::vector<std::uint32_t> values;
            while (values.size() < static_cast<std::size_t>(width * height))
                values.insert(values.end(), run(rng), value(rng));
            // The loop stops at or just past the picture's size; Pixels then gets exactly one
            // value per pixel.
            values.resize(static_cast<std::size_t>(width * height));
            return builder.Pixels(values).Build();
        };
        std::vector<std::pair<std::string, Bytes>> seeds;
        seeds.emplace_back("1 bit", filled(BitmapBuilder(19, 3, 1), 19, 3, 1));
        seeds.emplace_back("core 8 bits", filled(BitmapBuilder(6, 3, 8).HeaderSize(12), 6, 3, 255));
        seeds.emplace_back(
            "565", filled(BitmapBuilder(5, 3, 16).Bitfields(0xF800, 0x7E0, 0x1F), 5, 3, 0xFFFF));
        seeds.emplace_back(
            "24 bits top-down", filled(BitmapBuilder(5, 3, 24).TopDown(), 5, 3, 0xFFFFFF));
        // The masks cover the low 24 bits while the values use all 32, so the reader must ignore
        // the top byte.
        seeds.emplace_back("V5 32 bits",
            filled(BitmapBuilder(4, 3, 32).HeaderSize(124).Bitfields(0xFF, 0xFF00, 0xFF0000), 4, 3,
                0xFFFFFFFF));
        // The sweep below recognises run-length files by a name that starts with RLE; a new
        // encoded seed has to follow that.
        seeds.emplace_back("RLE8", filled(BitmapBuilder(23, 4, 8).Rle(), 23, 4, 8));
        seeds.emplace_back("RLE4", filled(BitmapBuilder(21, 4, 4).Rle().TopDown(), 21, 4, 15));
        return seeds;
    }

    // Parses and, when the file loads, converts and reads the corner pixels: the outcome may be
    // either a picture or an Error, but nothing else.
    void ParseAndUse(const Bytes& bytes, BitmapFlavour flavour)
    {
        try {
            RasterImage image = ParseBitmap(bytes, flavour);
            // A mutated header can declare a vast picture behind a short stream that is still
            // encoded, and converting it would allocate three bytes a pixel. The limit is 1048576
            // pixels, and the product is formed in 64 bits so that it cannot overflow.
            if (static_cast<std::int64_t>(image.Width()) * image.Height() > (1 << 20))
                return;
            // Makes the raster image decode a stream it has kept encoded so far, which brings the
            // decoder under the sanitizers too.
            image.SetPixelFormat24();
            image.GetPixels(0, 0);
            // The last pixel lies at the far end of the buffer, so a buffer allocated too small is
            // touched outside its bounds.
            image.GetPixels(image.Width() - 1, image.Height() - 1);
        } catch (const Error&) {
        }
    }

    TEST(BitmapMalformedSweep, EveryTruncationFailsCleanly)
    {
        for (const auto& [name, bytes] : Seeds()) {
            const bool encoded = name.starts_with("RLE");
            // Starts with the empty file and stops one byte short of the whole, which would load.
            for (std::size_t size = 0; size < bytes.size(); ++size) {
                // A copy of the exact length, so that a read past the cut leaves the allocation
                // and the address sanitizer sees it; a view into the full bytes would hide it.
                const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
                for (const auto flavour :
                    { BitmapFlavour::RasterImage, BitmapFlavour::DeviceBitmap }) {
                    // A stream cut between two instructions is a picture whose last rows are not
                    // drawn; every other cut loses bytes the reader needs.
                    if (encoded)
                        ParseAndUse(cut, flavour);
                    else
                        EXPECT_THROW(ParseBitmap(cut, flavour), Error)
                            << name << " cut to " << size;
                }
            }
        }
    }

    TEST(BitmapMalformedSweep, RandomByteChangesNeverEscapeAsAnythingButError)
    {
        std::mt19937 rng(2024);
        for (const auto& [name, bytes] : Seeds()) {
            std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
            std::uniform_int_distribution<int> value(0, 255);
            // Up to four draws, which may hit the same byte twice or write the value already
            // there, so some rounds change less or nothing.
            std::uniform_int_distribution<int> changes(1, 4);
            for (int round = 0; round < 400; ++round) {
                Bytes mutated = bytes;
                for (int n = changes(rng); n > 0; --n)
                    mutated[position(rng)] = static_cast<std::uint8_t>(value(rng));
                // Runs first because it gets the mutated dimensions too; the copy below puts the
                // old ones back in the same buffer.
                ParseAndUse(mutated, BitmapFlavour::RasterImage);
                // The device bitmap decodes run-length data at load, so a changed width or height
                // could legitimately ask for gigabytes; keep the seed's dimensions for it.
                std::copy(bytes.begin() + 18, bytes.begin() + 26, mutated.begin() + 18);
                ParseAndUse(mutated, BitmapFlavour::DeviceBitmap);
            }
        }
    }

} // namespace
} // namespace rastrel
