// JPEG pictures of one scan and several, each read from memory and through a source that hands
// out a few bytes at a time: grey stays 8 bits with a grey palette, colour and CMYK (plain and
// Adobe's inverted form) become 24 bits of the right colours within what the lossy coding keeps,
// the JFIF density gives the resolution, and the raster and header facts are the same either way
// with each row delivered once. Cut files fail with the same text either way; a file too short for
// its scans is refused before its coefficients, counting the bytes still in the file and not only
// those in libjpeg's buffer; a source that cannot be read fails with its own error.
#include "common/error.h"
#include "formats/decode_jpeg.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/tiny_window_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;
    using test::JpegKind;
    using test::JpegOptions;

    // Solid blocks of 16 x 16 pixels: black, red / blue, white.
    RasterImage Blocks()
    {
        std::vector<std::string> rows;
        for (int y = 0; y < 32; ++y)
            rows.push_back(
                std::string(16, y < 16 ? '#' : 'b') + std::string(16, y < 16 ? 'r' : '.'));
        return test::Picture(rows);
    }

    const RasterImage& Drawing()
    {
        static const RasterImage picture = [] {
            std::mt19937 rng(59);
            return test::RandomPicture(rng, 59, 43);
        }();
        return picture;
    }

    bool Near(std::int32_t a, std::int32_t b)
    {
        for (int shift : { 0, 8, 16 })
            if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 12)
                return false;
        return true;
    }

    // The colour at the centre of each block, which the coding keeps closest.
    void ExpectBlocks(const RasterImage& raster, std::int32_t topRight, std::int32_t bottomLeft)
    {
        const struct {
            std::int32_t x, y, colour;
        } centres[]
            = { { 8, 8, Black }, { 24, 8, topRight }, { 8, 24, bottomLeft }, { 24, 24, White } };
        for (const auto& centre : centres)
            EXPECT_TRUE(Near(test::ColourAt(raster, centre.x, centre.y), centre.colour))
                << std::hex << test::ColourAt(raster, centre.x, centre.y) << " at " << std::dec
                << centre.x << ", " << centre.y;
    }

    // A picture and what it must read as: the colours the lossy coding keeps at the blocks'
    // centres where it is made of the blocks (top right, bottom left), otherwise only the two
    // sources are compared.
    struct Case {
        test::ReaderCase read;
        std::int32_t width;
        std::int32_t height;
        std::optional<std::pair<std::int32_t, std::int32_t>> blocks;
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
            { "CmykAdobeInverted", JpegKind::Cmyk, true },
            { "CmykPlain", JpegKind::Cmyk, false },
        };
        std::vector<Case> cases;
        for (const auto& kind : kinds)
            for (bool progressive : { false, true }) {
                JpegOptions options;
                options.Kind = kind.kind;
                options.AdobeMarker = kind.adobe;
                options.Progressive = progressive;
                const std::string name = kind.name + (progressive ? "Progressive" : "");
                const bool grey = kind.kind == JpegKind::Grey;
                test::Expected expected { .BitCount = grey ? 8 : 24 };
                if (grey)
                    expected.Entries = { { 0, Black }, { 255, White }, { 16, 0x101010 } };
                // The fixture takes the red byte as the grey level: red is white, blue black.
                cases.push_back({ { name, test::JpegFile(Blocks(), options), expected }, 32, 32,
                    grey ? std::pair { White, Black } : std::pair { Red, Blue } });
                // CMYK files carry no JFIF marker, so no density.
                options.DensityUnit = 1;
                options.Density = 300;
                if (kind.kind != JpegKind::Cmyk)
                    expected.Dpi = Resolution { 300, 300 };
                cases.push_back(
                    { { name + "DrawingAt300", test::JpegFile(Drawing(), options), expected },
                        Drawing().Width(), Drawing().Height(), std::nullopt });
            }
        return cases;
    }

    TEST(JpegReader, EveryPictureGivesItsDepthColoursAndResolutionThroughBothSources)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.read.Name);
            const test::WholePicture read = test::ReadBothWays(ReadJpegRows, c.read.File);
            test::ExpectPicture(read, c.read.Picture);
            EXPECT_EQ(read.Raster.Width(), c.width);
            EXPECT_EQ(read.Raster.Height(), c.height);
            if (c.blocks) {
                ExpectBlocks(read.Raster, c.blocks->first, c.blocks->second);
            }
        }
    }

    TEST(JpegReader, HeaderFactsAreThoseOfThePictureThroughBothSources)
    {
        for (const Case& c : Cases()) {
            SCOPED_TRACE(c.read.Name);
            test::ExpectHeaderOfThePicture(ReadJpegInfo, ReadJpegRows, c.read.File);
        }
        EXPECT_TRUE(LooksLikeJpeg(test::JpegFile(Blocks())));
        EXPECT_FALSE(LooksLikeJpeg(test::PngFile(Blocks())));
    }

    TEST(JpegReader, CutFilesFailAlikeThroughBothSources)
    {
        for (const Case& c : Cases()) {
            const Bytes& good = c.read.File;
            for (std::size_t keep :
                { std::size_t { 0 }, std::size_t { 20 }, good.size() / 2, good.size() - 1 }) {
                SCOPED_TRACE(c.read.Name + " cut to " + std::to_string(keep));
                const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
                EXPECT_EQ(test::ErrorBothWays(ReadJpegRows, cut),
                    keep == 0 ? "not a readable JPEG picture (Empty input file)"
                              : "not a readable JPEG picture (Premature end of JPEG file)");
                test::ErrorBothWays(ReadJpegInfo, cut);
            }
        }
    }

    // The frame header's height and width, in a progressive file's start-of-frame segment.
    Bytes ProgressiveClaiming(std::uint16_t width, std::uint16_t height)
    {
        JpegOptions options;
        options.Kind = JpegKind::Grey;
        options.Progressive = true;
        std::mt19937 rng(16);
        Bytes bytes = test::JpegFile(test::RandomPicture(rng, 16, 16), options);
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

    TEST(JpegReader, AProgressiveFileTooShortForItsScansIsRefusedBeforeItsCoefficients)
    {
        const Bytes bytes = ProgressiveClaiming(16384, 16384);
        const std::string expected
            = "not a readable JPEG picture (the file is too short for a picture of this size)";
        for (const test::Through through : test::BothSources) {
            SCOPED_TRACE(test::NameOf(through));
            test::WithSource(through, bytes, [&expected](ByteSource& source) {
                test::CountingSink sink;
                EXPECT_EQ(test::ErrorText([&] { ReadJpegRows(source, sink); }), expected);
                EXPECT_EQ(sink.Begins, 0);
            });
        }
        EXPECT_EQ(test::ErrorBothWays(ReadJpegInfo, bytes), expected);
    }

    // The source's own error reaches the caller through libjpeg's source manager, at the header
    // and in the scans.
    TEST(JpegReader, ASourceThatCannotBeReadFailsWithItsOwnError)
    {
        for (bool progressive : { false, true }) {
            JpegOptions options;
            options.Progressive = progressive;
            const Bytes bytes = test::JpegFile(Drawing(), options);
            for (std::uint64_t limit :
                { std::uint64_t { 12 }, std::uint64_t { bytes.size() / 2 } }) {
                SCOPED_TRACE(std::to_string(limit) + (progressive ? " progressive" : ""));
                EXPECT_EQ(test::ErrorFailingAt(ReadJpegRows, bytes, limit), test::DiskGoneText);
            }
            EXPECT_EQ(test::ErrorFailingAt(ReadJpegInfo, bytes, 12), test::DiskGoneText);
        }
    }

} // namespace
} // namespace rastrel
