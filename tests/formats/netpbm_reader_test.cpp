// Netpbm pictures, plain and raw, each read from memory and through a source of 7-byte windows:
// bitmaps at 1 bit with black at index 1, grey maps at 8 bits, pixel maps at 24, with samples of
// any maximum value scaled to 8 bits and comments wherever the format allows them, the same raster
// and header facts either way with each row delivered once, and the reader never asking the
// source for more than about a row at a time. Cut or damaged files fail with the same texts either
// way.
#include "common/error.h"
#include "formats/decode_netpbm.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using Colours = std::vector<std::vector<std::int32_t>>;

    Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

    // 37 pixels across: no row of any depth is a whole number of 4-byte words, so rows handed
    // out of the window are followed by the next row's bytes, and the last one is copied.
    RasterImage Sample()
    {
        std::mt19937 rng(3);
        return test::RandomPicture(rng, 37, 23);
    }

    // The picture with every channel quantised to `maxValue` levels and back, and for grey
    // maps reduced to its red byte.
    Colours Quantised(const RasterImage& picture, std::uint32_t maxValue, bool grey)
    {
        auto channel = [maxValue](unsigned level) {
            const unsigned stored = (level * maxValue + 127) / 255;
            return (stored * 255 + maxValue / 2) / maxValue;
        };
        Colours rows = test::PixelColours(picture);
        for (auto& row : rows)
            for (std::int32_t& colour : row) {
                const unsigned red = channel(colour & 0xFF);
                colour = grey ? static_cast<std::int32_t>(red * 0x010101)
                              : static_cast<std::int32_t>(red | channel(colour >> 8 & 0xFF) << 8
                                  | channel(colour >> 16 & 0xFF) << 16);
            }
        return rows;
    }

    struct Kind {
        int kind; // the digit of the magic number
        std::uint32_t maxValue;
        int bitCount;
        std::size_t sampleRow; // bytes of one row of Sample() in the file; 0 for the plain formats
    };

    // Every kind, with maximum values that keep raw rows as stored, scale them, and take two
    // bytes a sample.
    constexpr Kind Kinds[] = {
        { 1, 1, 1, 0 },
        { 4, 1, 1, 5 },
        { 2, 255, 8, 0 },
        { 2, 1000, 8, 0 },
        { 5, 255, 8, 37 },
        { 5, 15, 8, 37 },
        { 5, 65535, 8, 74 },
        { 3, 255, 24, 0 },
        { 3, 65535, 24, 0 },
        { 6, 255, 24, 111 },
        { 6, 7, 24, 111 },
        { 6, 4095, 24, 222 },
    };

    std::string NameOf(const Kind& k)
    {
        return "P" + std::to_string(k.kind) + "To" + std::to_string(k.maxValue);
    }

    // Bitmaps keep black at index 1; Netpbm files record no resolution.
    std::vector<test::ReaderCase> Cases()
    {
        const std::vector<std::pair<int, std::int32_t>> blackAtOne = { { 1, Black } };
        std::vector<test::ReaderCase> cases;
        for (const Kind& k : Kinds)
            for (const auto& [pictureName, picture] :
                { std::pair { "Colours", test::ColourPicture() }, { "Sample", Sample() } }) {
                test::Expected expected { .BitCount = k.bitCount };
                if (k.bitCount == 1) {
                    expected.Ink = test::InkMap(picture);
                    expected.Entries = blackAtOne;
                } else {
                    expected.Colours = Quantised(picture, k.maxValue, k.bitCount == 8);
                }
                cases.push_back({ NameOf(k) + pictureName,
                    test::NetpbmFile(picture, k.kind, k.maxValue, "scanned"), expected });
            }
        // Blanks and comments between the tokens of the plain formats.
        cases.push_back({ "PlainBitmapWithComments",
            Text("P1#a comment\n3 #width\n2\n1 0 1\n#between rows\n010"),
            { .BitCount = 1, .Ink = { "#.#", ".#." }, .Entries = blackAtOne } });
        cases.push_back({ "PlainGreyWithTabs", Text("P2 2 1 4\n0\t4"),
            { .BitCount = 8, .Colours = { { Black, White } } } });
        // Only the first picture of a file is read.
        Bytes twoPictures = test::NetpbmFile(test::Picture({ "#." }), 4);
        const Bytes second = test::NetpbmFile(test::Picture({ "##", "##" }), 4);
        twoPictures.insert(twoPictures.end(), second.begin(), second.end());
        cases.push_back({ "FirstOfTwo", twoPictures,
            { .BitCount = 1, .Ink = { "#." }, .Entries = blackAtOne } });
        return cases;
    }

    TEST(NetpbmReader, EveryKindPlainAndRawThroughBothSources)
    {
        for (const test::ReaderCase& c : Cases()) {
            SCOPED_TRACE(c.Name);
            test::ExpectPicture(test::ReadBothWays(ReadNetpbmRows, c.File), c.Picture);
        }
    }

    TEST(NetpbmReader, HeaderFactsAreThoseOfThePictureThroughBothSources)
    {
        for (const test::ReaderCase& c : Cases()) {
            SCOPED_TRACE(c.Name);
            test::ExpectHeaderOfThePicture(ReadNetpbmInfo, ReadNetpbmRows, c.File);
        }
    }

    TEST(NetpbmReader, TinyWindowsAreAskedForAboutARowAtATime)
    {
        const RasterImage picture = Sample();
        for (const Kind& k : Kinds) {
            SCOPED_TRACE(NameOf(k));
            const Bytes file = test::NetpbmFile(picture, k.kind, k.maxValue, "scanned");
            test::TinyWindowSource source(file);
            RasterSink sink;
            ReadNetpbmRows(source, sink);
            // A row of the file, or a raster row read where it lies, at most.
            EXPECT_LE(source.LargestRead,
                std::max({ std::size_t { 7 }, k.sampleRow, sink.Take().Stride() }));
        }
    }

    TEST(NetpbmReader, CutAndDamagedFilesFailAlikeThroughBothSources)
    {
        const RasterImage picture = Sample();
        auto cut = [](Bytes bytes, std::size_t keep) {
            bytes.resize(keep);
            return bytes;
        };
        // The last row of a raw map with one sample above the maximum value.
        auto damaged = [&picture](std::uint32_t maxValue) {
            Bytes bytes = test::NetpbmFile(picture, 5, maxValue);
            bytes[bytes.size() - 2] = 0xFF;
            return bytes;
        };
        const Bytes plainColour = test::NetpbmFile(picture, 3);
        const Bytes rawGrey = test::NetpbmFile(picture, 5);
        struct Damage {
            std::string name;
            Bytes file;
            std::string why;
        };
        for (const Damage& c : std::vector<Damage> {
                 { "HeaderCut", Text("P5 37"), "the file ends before the height" },
                 { "NoBlankAfterHeader", Text("P4 3 2"), "the header does not end in a blank" },
                 { "RawGreyCutInTheLastRow", cut(rawGrey, rawGrey.size() - 3),
                     "the pixels end before the picture is complete" },
                 { "RawBitmapCut", cut(test::NetpbmFile(picture, 4), 40),
                     "the pixels end before the picture is complete" },
                 // Long enough for one digit and a blank a sample, so the parse itself runs out.
                 { "PlainColourCut", cut(plainColour, plainColour.size() * 9 / 10),
                     "the file ends before the sample" },
                 { "PlainBitmapCut", cut(test::NetpbmFile(picture, 1), 500),
                     "the pixels end before the picture is complete" },
                 { "RawSampleAboveMaximum", damaged(15), "a sample is above the maximum value" },
                 { "WideSampleAboveMaximum", damaged(4095), "a sample is above the maximum value" },
             }) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(test::ErrorBothWays(ReadNetpbmRows, c.file),
                "not a readable Netpbm picture (" + c.why + ")");
            test::ErrorBothWays(ReadNetpbmInfo, c.file);
        }
    }

} // namespace
} // namespace rastrel
