// The picture limit (at most 1,000,000 pixels a side and 2^32 in all) on every reader and on both
// roads, and memory that follows what a file holds rather than what its header claims. Each read
// runs in a child process whose address space may grow by 200 MB at most, so that a reader which
// reserves the claimed picture fails there instead of exhausting the machine. JPEG and GIF keep
// their sides in 16 bits, so no header of theirs can pass either limit; they appear only where a
// file claims more data than it holds.
#include "app/conversion_input.h"
#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "formats/byte_source.h"
#include "formats/decode_jpeg.h"
#include "formats/decode_netpbm.h"
#include "formats/decode_png.h"
#include "formats/decode_tiff.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "support/address_space_limit.h"
#include "support/bitmap_builder.h"
#include "support/hostile_files.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Append;
    using test::BitmapBuilder;
    using test::BitmapField;
    using test::Bytes;
    using test::Order;
    using test::Put;
    using test::TiffAround;
    using test::TiffPage;
    using test::TiffTag;
    using test::WithJpegSize;

    constexpr std::size_t Room = std::size_t { 200 } << 20;

    // ---- The files -------------------------------------------------------------------------

    // A bitmap of one pixel whose header claims `width` x `height`; run-length encoded at 4 and 8
    // bits, where a few bytes may stand for any picture.
    Bytes BitmapClaiming(std::int64_t width, std::int64_t height, int bitCount)
    {
        BitmapBuilder builder(1, 1, bitCount);
        if (bitCount == 4 || bitCount == 8)
            builder.Palette({ White, Black }).Rle();
        return builder.Set(BitmapField::Width, width).Set(BitmapField::Height, height).Build();
    }

    // 16 bytes of pixel data.
    Bytes TinyTiff(const std::vector<TiffTag>& tags) { return TiffAround(Bytes(16, 0x80), tags); }

    // An uncompressed page in one strip that claims all its pixels; the file holds 16 bytes.
    Bytes TiffClaiming(const TiffPage& page)
    {
        const std::uint64_t rowBytes
            = (std::uint64_t { page.width } * page.samplesPerPixel * page.bitsPerSample + 7) / 8;
        const std::uint64_t stripBytes
            = std::min<std::uint64_t>(rowBytes * page.height, 0xFFFFFFFF);
        return TinyTiff({ { 256, page.width }, { 257, page.height }, { 258, page.bitsPerSample },
            { 259, 1 }, { 262, page.photometric }, { 273, 8 }, { 277, page.samplesPerPixel },
            { 278, page.height }, { 279, static_cast<std::uint32_t>(stripBytes) } });
    }

    void AppendChunk(Bytes& png, const char* type, const Bytes& data)
    {
        Append(png, static_cast<std::uint32_t>(data.size()), 4, Order::Big);
        const std::size_t typeAt = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const auto crc = crc32(0, png.data() + typeAt, static_cast<uInt>(4 + data.size()));
        Append(png, static_cast<std::uint32_t>(crc), 4, Order::Big);
    }

    // A 1-bit grey PNG whose header claims `width` x `height`; its data holds one empty row.
    Bytes PngClaiming(std::uint32_t width, std::uint32_t height)
    {
        Bytes png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        Bytes header;
        Append(header, width, 4, Order::Big);
        Append(header, height, 4, Order::Big);
        header.insert(header.end(), { 1, 0, 0, 0, 0 });
        AppendChunk(png, "IHDR", header);
        AppendChunk(png, "IDAT", { 0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01 });
        AppendChunk(png, "IEND", {});
        return png;
    }

    Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

    // An icon of one image whose own header claims `width` x `height` (twice that in rows, for the
    // mask), or whose PNG stream does.
    Bytes IconClaiming(std::uint32_t width, std::uint32_t height, bool png)
    {
        Bytes icon = test::IconFile(1, png);
        const std::size_t image = icon[18] | icon[19] << 8 | icon[20] << 16 | icon[21] << 24;
        if (png) {
            Put(icon, image + 16, width, 4, Order::Big);
            Put(icon, image + 20, height, 4, Order::Big);
        } else {
            Put(icon, image + 4, width, 4, Order::Little);
            Put(icon, image + 8, 2 * height, 4, Order::Little);
        }
        return icon;
    }

    Bytes EmfWithFrame(std::uint32_t right, std::uint32_t bottom)
    {
        Bytes emf = test::EnhancedMetafile();
        Put(emf, 24, 0, 4, Order::Little);
        Put(emf, 28, 0, 4, Order::Little);
        Put(emf, 32, right, 4, Order::Little);
        Put(emf, 36, bottom, 4, Order::Little);
        return emf;
    }

    // ---- The roads -------------------------------------------------------------------------

    std::string Accepted(std::int32_t width, std::int32_t height)
    {
        return "accepted " + std::to_string(width) + " x " + std::to_string(height);
    }

    std::string Accepted(const RasterImage& raster)
    {
        return Accepted(raster.Width(), raster.Height());
    }

    std::string Accepted(const PictureInfo& info) { return Accepted(info.Width, info.Height); }

    using Read = std::function<std::string(const Bytes&)>;

    struct Road {
        std::string name;
        Read read;
    };

    std::string ThroughRegistry(const std::string& extension, const Bytes& file)
    {
        const test::LoadedPicture picture = test::ReadWholePicture(extension, file);
        if (picture.Loaded.Missing == MissingRows::None)
            return Accepted(picture.Raster);
        MemorySource source(file);
        return Accepted(ReadPictureInfo(extension, source));
    }

    std::string CleanupRoad(const Bytes& file)
    {
        const test::TempFolder folder;
        test::RecordingHost host;
        InkMask cleaned;
        if (ConvertImageFile(folder.Write("picture.bmp", file), 1, host, cleaned)
            != ConversionResult::Completed)
            return "not completed";
        return Accepted(cleaned.Width(), cleaned.Height());
    }

    Road ThroughRegistryAs(const std::string& extension)
    {
        return { "registry ." + extension,
            [extension](const Bytes& f) { return ThroughRegistry(extension, f); } };
    }

    // A plug-in format's reader and its look at the header.
    std::pair<RowReader, InfoReader> PlugIn(const std::string& extension)
    {
        if (extension == "tif")
            return { ReadTiffRows, ReadTiffInfo };
        if (extension == "png")
            return { ReadPngRows, ReadPngInfo };
        if (extension == "pbm")
            return { ReadNetpbmRows, ReadNetpbmInfo };
        if (extension == "jpg")
            return { ReadJpegRows, ReadJpegInfo };
        return { nullptr, nullptr };
    }

    Road DecoderRoad(RowReader read)
    {
        return { "decoder",
            [read](const Bytes& f) { return Accepted(test::ReadWhole(read, f).Raster); } };
    }

    // Every reader a file of this extension meets: for bitmaps both flavours of the direct road
    // and the cleanup road, for the plug-in formats the decoder and the look at the header.
    std::vector<Road> RoadsFor(const std::string& extension)
    {
        if (extension == "bmp")
            return { ThroughRegistryAs("bmp"), ThroughRegistryAs("dib"),
                { "cleanup road", CleanupRoad } };
        if (const auto [decode, header] = PlugIn(extension); decode) {
            // A copy to capture: not every compiler captures a structured binding yet.
            const auto readHeader = header;
            return { DecoderRoad(decode),
                { "header", [readHeader](const Bytes& f) {
                     return Accepted(test::WithSource(test::Through::Memory, f, readHeader));
                 } } };
        }
        return { ThroughRegistryAs(extension) };
    }

    struct Case {
        std::string name;
        std::string extension;
        Bytes file;
        std::string expected; // from every road
    };

    void ExpectOn(const std::vector<Road>& roads, const Case& c)
    {
        for (const Road& road : roads) {
            SCOPED_TRACE(c.name + ", " + road.name);
            const Bytes& file = c.file;
            const Read& read = road.read;
            EXPECT_EQ(test::RunWithAddressSpaceLimit(Room, [&] { return read(file); }), c.expected);
        }
    }

    void ExpectOnEveryRoad(const Case& c) { ExpectOn(RoadsFor(c.extension), c); }

    std::string TooLarge(const std::string& reader, const std::string& size, bool side)
    {
        return "not a readable " + reader + " (the picture is too large (" + size
            + " pixels, more than " + (side ? "1000000 a side" : "4294967296 in all") + "))";
    }

    TEST(PictureSizeLimit, EveryReaderRefusesAPictureBeyondTheLimit)
    {
        const std::string bitmap = "Windows bitmap";
        const std::string tiff = "TIFF picture";
        const std::string png = "PNG picture";
        const std::string netpbm = "Netpbm picture";
        const std::vector<Case> cases = {
            // Bitmaps of under 70 bytes: run-length data may claim a picture of any shape.
            { "Rle8OneRowOf2To27", "bmp", BitmapClaiming(1 << 27, 1, 8),
                TooLarge(bitmap, "134217728 x 1", true) },
            { "Rle8OneColumnOf2To30", "bmp", BitmapClaiming(1, 1 << 30, 8),
                TooLarge(bitmap, "1 x 1073741824", true) },
            { "Rle8TopDownTall", "bmp", BitmapClaiming(1, -1'000'001, 8),
                TooLarge(bitmap, "1 x 1000001", true) },
            { "Rle4AboveTheCount", "bmp", BitmapClaiming(65536, 65537, 4),
                TooLarge(bitmap, "65536 x 65537", false) },
            { "OneBitWide", "bmp", BitmapClaiming(1'000'001, 1, 1),
                TooLarge(bitmap, "1000001 x 1", true) },
            { "OneBitAboveTheCount", "bmp", BitmapClaiming(65536, 65537, 1),
                TooLarge(bitmap, "65536 x 65537", false) },
            { "TiffWide", "tif", TiffClaiming({ 1'000'001, 1 }),
                TooLarge(tiff, "1000001 x 1", true) },
            { "TiffTall", "tif", TiffClaiming({ 1, 1'000'001 }),
                TooLarge(tiff, "1 x 1000001", true) },
            { "TiffAboveTheCount", "tif", TiffClaiming({ 65536, 65537 }),
                TooLarge(tiff, "65536 x 65537", false) },
            { "PngWide", "png", PngClaiming(1'000'001, 1), TooLarge(png, "1000001 x 1", true) },
            { "PngAboveTheCount", "png", PngClaiming(65537, 65536),
                TooLarge(png, "65537 x 65536", false) },
            { "PbmWide", "pbm", Text("P4 1000001 1\n"), TooLarge(netpbm, "1000001 x 1", true) },
            { "PbmAboveTheCount", "pbm", Text("P4 65536 65537\n"),
                TooLarge(netpbm, "65536 x 65537", false) },
            { "IconBitmapWide", "ico", IconClaiming(1'000'001, 16, false),
                TooLarge("icon", "1000001 x 16", true) },
            { "IconPngAboveTheCount", "ico", IconClaiming(65536, 65537, true),
                TooLarge("icon", "65536 x 65537", false) },
            { "EmfFrameWide", "emf", EmfWithFrame(1'000'001, 100),
                TooLarge("metafile", "1000001 x 100", true) },
        };
        for (const Case& c : cases)
            ExpectOnEveryRoad(c);
    }

    TEST(PictureSizeLimit, PicturesAtTheLimitAreRead)
    {
        const std::vector<Case> cases = {
            { "OneBitBitmapOfAMillionColumns", "bmp", BitmapBuilder(1'000'000, 1, 1).Build(),
                Accepted(1'000'000, 1) },
            { "RawBitmapOfAMillionRows", "pbm",
                [] {
                    Bytes pbm = Text("P4 1 1000000\n");
                    pbm.resize(pbm.size() + 1'000'000, 0x80);
                    return pbm;
                }(),
                Accepted(1, 1'000'000) },
            { "EmfFrameOfAMillion", "emf", EmfWithFrame(1'000'000, 1'000'000),
                Accepted(1'000'000, 1'000'000) },
        };
        for (const Case& c : cases)
            ExpectOnEveryRoad(c);
        // Exactly 2^32 pixels, and a side of a million with as many rows as fit: only the header
        // is looked at, the pixels would not fit the room.
        for (const auto& [width, height] :
            { std::pair { 65536u, 65536u }, { 1'000'000u, 4294u } }) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            const Bytes tif = TiffClaiming({ width, height });
            const Bytes pbm
                = Text("P4 " + std::to_string(width) + " " + std::to_string(height) + "\n");
            EXPECT_EQ(Accepted(test::InfoBothWays(ReadTiffInfo, tif)), Accepted(width, height));
            EXPECT_EQ(Accepted(test::InfoBothWays(ReadNetpbmInfo, pbm)), Accepted(width, height));
        }
    }

    // 16-bit RGB with 65535 samples per pixel: a row of 8192 pixels would take 1 GB of samples.
    TEST(PictureSizeLimit, TiffSamplesPerPixelAreBoundedBeforeTheRowsAreAllocated)
    {
        const Case c { "Rgb16With65535Samples", "tif",
            TiffClaiming({ .width = 8192,
                .height = 1,
                .bitsPerSample = 16,
                .samplesPerPixel = 65535,
                .photometric = 2 }),
            "not a readable TIFF picture (65535 samples per pixel (at most 16 are read))" };
        ExpectOnEveryRoad(c);
    }

    // Files of a few hundred bytes whose headers claim 16384 x 16384 pixels (268 MB at 8 bits,
    // 805 MB at 24): each must fail on the data it lacks, with no more than the room reserved.
    TEST(PictureSizeLimit, DataAFileLacksIsFoundWhileReadingNotReservedUpFront)
    {
        std::mt19937 rng(16384);
        const RasterImage grey = test::RandomPicture(rng, 16, 16);
        test::JpegOptions jpegOptions;
        jpegOptions.Kind = test::JpegKind::Grey;
        const Bytes jpeg = WithJpegSize(test::JpegFile(grey, jpegOptions), 16384, 16384);
        // Several scans: libjpeg would reserve the coefficients of the whole picture (537 MB).
        jpegOptions.Progressive = true;
        const Bytes progressive = WithJpegSize(test::JpegFile(grey, jpegOptions), 16384, 16384);
        const std::vector<Case> cases = {
            { "TiffGreyStrips", "tif",
                TiffClaiming(
                    { .width = 16384, .height = 16384, .bitsPerSample = 8, .photometric = 1 }),
                "not a readable TIFF picture (Read error on strip 0; got 130 bytes, expected "
                "16384)" },
            { "TiffYCbCrThroughRgba", "tif",
                TiffClaiming({ .width = 16384,
                    .height = 16384,
                    .bitsPerSample = 8,
                    .samplesPerPixel = 3,
                    .photometric = 6 }),
                "not a readable TIFF picture (Read error on strip 0; got 130 bytes, expected "
                "49152)" },
            { "JpegBaselineGrey", "jpg", jpeg,
                "not a readable JPEG picture (Corrupt JPEG data: premature end of data segment)" },
            { "JpegProgressiveGrey", "jpg", progressive,
                "not a readable JPEG picture (the file is too short for a picture of this size)" },
        };
        for (const Case& c : cases) {
            EXPECT_LT(c.file.size(), 1000u) << c.name;
            ExpectOn({ DecoderRoad(PlugIn(c.extension).first) }, c);
        }
    }

    // The decoder into each sink a conversion reads into: the whole raster, the trace's ink mask
    // and the cleanup's planes.
    std::vector<Road> IntoEverySink(RowReader read)
    {
        auto into = [read](auto& sink, const Bytes& file) {
            MemorySource source(file);
            static_cast<void>(read(source, sink));
        };
        return { DecoderRoad(read),
            { "ink mask",
                [into](const Bytes& f) {
                    InkMaskSink sink;
                    into(sink, f);
                    const InkMask mask = sink.Take();
                    return Accepted(mask.Width(), mask.Height());
                } },
            { "cleanup planes", [into](const Bytes& f) {
                 CleanupPlanesSink sink;
                 into(sink, f);
                 const CleanupPlanes planes = sink.Finish();
                 return Accepted(planes.Width(), planes.Height());
             } } };
    }

    // Each of these took from 0.5 to 8 GB before it was refused, or was read as a picture that
    // the decoder had made up from nothing; each must now be refused with no more than the room
    // reserved, into every sink.
    TEST(PictureSizeLimit, AFileOfAFewHundredBytesIsRefusedForTheDataItLacks)
    {
        for (const test::HostileFile& hostile : test::HostileFiles()) {
            EXPECT_LT(hostile.File.size(), 4096u) << hostile.Name;
            ExpectOn(IntoEverySink(PlugIn(hostile.Extension).first),
                { hostile.Name, hostile.Extension, hostile.File, hostile.Refusal });
        }
    }

} // namespace
} // namespace rastrel
