// JPEG files read through a source that hands out a few bytes at a time: the same raster as from
// memory with every row delivered once, for one scan and several; cut files failing with the text
// they fail with in memory; the guard on a file too short for its scans, which must count the
// bytes still in the file and not only those in libjpeg's buffer; and a source that cannot be
// read failing with its own error.
#include "common/error.h"
#include "formats/decode_jpeg.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace rastrel {
namespace {

    using test::JpegKind;
    using test::JpegOptions;

    const RasterImage& Drawing()
    {
        static const RasterImage picture = [] {
            std::mt19937 rng(59);
            return test::RandomPicture(rng, 59, 43);
        }();
        return picture;
    }

    struct Case {
        std::string name;
        JpegOptions options;
        std::optional<Resolution> dpi; // CMYK files carry no JFIF marker, so no density
    };

    std::vector<Case> Cases()
    {
        const struct {
            std::string name;
            JpegKind kind;
            bool adobe;
        } kinds[] = {
            { "Grey", JpegKind::Grey, true },
            { "Rgb", JpegKind::Rgb, true },
            { "CmykAdobe", JpegKind::Cmyk, true },
            { "Cmyk", JpegKind::Cmyk, false },
        };
        std::vector<Case> cases;
        for (const auto& kind : kinds)
            for (bool progressive : { false, true }) {
                JpegOptions options;
                options.Kind = kind.kind;
                options.AdobeMarker = kind.adobe;
                options.Progressive = progressive;
                options.DensityUnit = 1;
                options.Density = 300;
                const bool jfif = kind.kind != JpegKind::Cmyk;
                cases.push_back({ kind.name + (progressive ? "Progressive" : ""), options,
                    jfif ? std::optional(Resolution { 300, 300 }) : std::nullopt });
            }
        return cases;
    }

    TEST(JpegRows, TinyWindowsGiveTheRasterFromMemoryEveryRowOnce)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.name);
            const test::Bytes bytes = test::JpegFile(Drawing(), c.options);
            const DecodedImage whole = DecodeJpeg(bytes);
            const test::StreamedRows streamed = test::ReadInTinyWindows(ReadJpegRows, bytes);
            EXPECT_TRUE(streamed.EveryRowOnce);
            EXPECT_TRUE(test::SameRows(streamed.Raster, whole.Raster));
            EXPECT_EQ(streamed.Raster.Palette(), whole.Raster.Palette());
            EXPECT_EQ(streamed.Dpi, whole.Dpi);
            EXPECT_EQ(streamed.Dpi, c.dpi);
        }
    }

    TEST(JpegRows, CutFilesFailAsTheyDoInMemory)
    {
        for (const Case& c : Cases()) {
            const test::Bytes good = test::JpegFile(Drawing(), c.options);
            for (std::size_t keep :
                { std::size_t { 0 }, std::size_t { 20 }, good.size() / 2, good.size() - 1 }) {
                SCOPED_TRACE(c.name + " cut to " + std::to_string(keep));
                const test::Bytes cut(
                    good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
                test::TinyWindowSource source(cut);
                RasterSink sink;
                const std::string expected = keep == 0
                    ? "not a readable JPEG picture (Empty input file)"
                    : "not a readable JPEG picture (Premature end of JPEG file)";
                EXPECT_EQ(test::ErrorText([&] { ReadJpegRows(source, sink); }), expected);
                EXPECT_EQ(test::ErrorText([&] { DecodeJpeg(cut); }), expected);
            }
        }
    }

    // The frame header's height and width, in a progressive file's start-of-frame segment.
    test::Bytes ProgressiveClaiming(std::uint16_t width, std::uint16_t height)
    {
        JpegOptions options;
        options.Kind = JpegKind::Grey;
        options.Progressive = true;
        std::mt19937 rng(16);
        test::Bytes bytes = test::JpegFile(test::RandomPicture(rng, 16, 16), options);
        for (std::size_t at = 2; at + 8 < bytes.size(); ++at)
            if (bytes[at] == 0xFF && bytes[at + 1] == 0xC2) {
                bytes[at + 5] = static_cast<std::uint8_t>(height >> 8);
                bytes[at + 6] = static_cast<std::uint8_t>(height);
                bytes[at + 7] = static_cast<std::uint8_t>(width >> 8);
                bytes[at + 8] = static_cast<std::uint8_t>(width);
                return bytes;
            }
        throw std::runtime_error("the JPEG fixture has no progressive frame header");
    }

    TEST(JpegRows, AProgressiveFileTooShortForItsScansIsRefusedBeforeItsCoefficients)
    {
        const test::Bytes bytes = ProgressiveClaiming(16384, 16384);
        test::TinyWindowSource source(bytes);
        test::CountingSink sink;
        EXPECT_EQ(test::ErrorText([&] { ReadJpegRows(source, sink); }),
            "not a readable JPEG picture (the file is too short for a picture of this size)");
        EXPECT_EQ(sink.Begins, 0);
    }

    // The source's own error reaches the caller through libjpeg's source manager, at the header
    // and in the scans.
    TEST(JpegRows, ASourceThatCannotBeReadFailsWithItsOwnError)
    {
        for (bool progressive : { false, true }) {
            JpegOptions options;
            options.Progressive = progressive;
            const test::Bytes bytes = test::JpegFile(Drawing(), options);
            for (std::uint64_t limit :
                { std::uint64_t { 12 }, std::uint64_t { bytes.size() / 2 } }) {
                SCOPED_TRACE(std::to_string(limit) + (progressive ? " progressive" : ""));
                test::TinyWindowSource source(bytes, 7, limit);
                RasterSink sink;
                EXPECT_EQ(test::ErrorText([&] { ReadJpegRows(source, sink); }), test::DiskGoneText);
            }
        }
    }

} // namespace
} // namespace rastrel
