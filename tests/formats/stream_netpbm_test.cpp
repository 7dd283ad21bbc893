// Netpbm pictures read as a stream: through a source of 7-byte windows, every kind gives the same
// raster as from memory with each row delivered once, the reader never asks the source for more
// than about a row at a time, and cut or damaged files fail with today's texts.
#include "common/error.h"
#include "formats/decode_netpbm.h"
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

    Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

    // 37 pixels across: no row of any depth is a whole number of 4-byte words, so rows handed
    // out of the window are followed by the next row's bytes, and the last one is copied.
    RasterImage Sample()
    {
        std::mt19937 rng(3);
        return test::RandomPicture(rng, 37, 23);
    }

    TEST(NetpbmStream, TinyWindowsGiveTheRasterFromMemoryEachRowOnce)
    {
        const RasterImage picture = Sample();
        struct Case {
            int kind;
            std::uint32_t maxValue;
            std::size_t storedRow; // bytes of one row in the file; 0 for the plain formats
        };
        for (const Case& c : std::vector<Case> { { 1, 1, 0 }, { 2, 255, 0 }, { 2, 1000, 0 },
                 { 3, 255, 0 }, { 3, 65535, 0 }, { 4, 1, 5 }, { 5, 255, 37 }, { 5, 15, 37 },
                 { 5, 65535, 74 }, { 6, 255, 111 }, { 6, 7, 111 }, { 6, 4095, 222 } }) {
            SCOPED_TRACE("P" + std::to_string(c.kind) + " to " + std::to_string(c.maxValue));
            const Bytes file = test::NetpbmFile(picture, c.kind, c.maxValue, "scanned");
            const RasterImage fromMemory = DecodeNetpbm(file).Raster;

            test::TinyWindowSource source(file);
            test::CountingSink sink;
            EXPECT_EQ(ReadNetpbmRows(source, sink), std::nullopt);
            EXPECT_TRUE(sink.EveryRowOnce());
            const RasterImage streamed = sink.Take();
            ASSERT_EQ(streamed.Width(), 37);
            ASSERT_EQ(streamed.Height(), 23);
            EXPECT_EQ(streamed.BitCount(), fromMemory.BitCount());
            EXPECT_EQ(streamed.Palette(), fromMemory.Palette());
            EXPECT_TRUE(test::SameRows(streamed, fromMemory));
            // A row of the file, or a raster row read where it lies, at most.
            EXPECT_LE(source.LargestRead,
                std::max({ std::size_t { 7 }, c.storedRow, streamed.Stride() }));
        }
    }

    TEST(NetpbmStream, CutAndDamagedFilesFailAsFromMemory)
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
        const std::string prefix = "not a readable Netpbm picture (";
        struct Case {
            std::string name;
            Bytes file;
            std::string why;
        };
        for (const Case& c : std::vector<Case> {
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
            EXPECT_EQ(test::ErrorText([&c] { DecodeNetpbm(c.file); }), prefix + c.why + ")");
            test::TinyWindowSource source(c.file);
            test::CountingSink sink;
            EXPECT_EQ(test::ErrorText([&] { ReadNetpbmRows(source, sink); }), prefix + c.why + ")");
        }
    }

} // namespace
} // namespace rastrel
