// How a conversion reads its picture: through the threshold, the histogram's first read and
// either reader, the rows reaching the sink must be those of the whole picture as read, made
// black and white at the level given or chosen; and the failures come in the order a load gives
// them.
#include "app/conversion_input.h"
#include "common/error.h"
#include "common/file_error.h"
#include "formats/bitmap_file.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"
#include "raster/threshold.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Bytes;

    // A scan's greys: paper near white, strokes near black, and every level in between here and
    // there, so that each threshold cuts somewhere else.
    RasterImage GreyScan(std::mt19937& rng, std::int32_t width, std::int32_t height)
    {
        // The colour is packed with red in the low byte, green in the next and blue on top, the
        // order in which Bitmap16 takes it apart again.
        RasterImage picture = RasterImage::Blank(width, height, 24);
        std::uniform_int_distribution<int> level(0, 255), paper(200, 255), ink(0, 60), kind(0, 9);
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const int k = kind(rng);
                // Of the ten equally likely kinds, 0 to 5 give paper, 6 to 8 ink and 9 any level,
                // so about six pixels in ten are near white and three near black.
                const int grey = k < 6 ? paper(rng) : (k < 9 ? ink(rng) : level(rng));
                // Only kind 9 draws blue on its own, which puts some pixels that are not grey into
                // the picture, so that the weighing of the channels counts as well.
                const int blue = k == 9 ? level(rng) : grey;
                picture.SetPixels(x, y, grey | grey << 8 | blue << 16);
            }
        return picture;
    }

    // Row by row from the top, left to right: the order in which the bitmap builder is handed its
    // pixels.
    std::vector<std::uint32_t> Values(const RasterImage& picture)
    {
        std::vector<std::uint32_t> values;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                values.push_back(static_cast<std::uint32_t>(picture.GetPixels(x, y)));
        return values;
    }

    // 5-5-5 channels of each 24-bit colour, as a 16-bit bitmap stores them.
    Bytes Bitmap16(const RasterImage& picture)
    {
        std::vector<std::uint32_t> values;
        // Each channel keeps its upper five bits: red goes to bits 10 to 14, green to 5 to 9, blue
        // to 0 to 4. For 0xFF8040 that is 8 << 10 | 16 << 5 | 31 = 0x221F. The low three bits are
        // lost, so the drawing itself cannot serve as the expected picture.
        for (const std::uint32_t c : Values(picture))
            values.push_back(((c & 0xFF) >> 3) << 10 | ((c >> 8 & 0xFF) >> 3) << 5 | (c >> 19));
        return test::BitmapBuilder(picture.Width(), picture.Height(), 16).Pixels(values).Build();
    }

    // One way from a file to the sink: how the drawing is written, and the pass count and format
    // choice that ReadInput gets with it.
    struct RoadCase {
        const char* name;
        std::string file;
        std::function<Bytes(const RasterImage&)> write;
        int passCount;
        bool everyFormat;
        bool bitmapReader; // the cleanup's own reader takes it
    };

    std::vector<RoadCase> Roads()
    {
        auto bmp24 = [](const RasterImage& p) {
            return test::BitmapBuilder(p.Width(), p.Height(), 24).Pixels(Values(p)).Build();
        };
        auto png = [](bool interlaced) {
            // The flag is captured by value because the returned function runs long after this
            // call has ended.
            return [interlaced](const RasterImage& p) {
                test::PngOptions options;
                options.Kind = test::PngKind::Rgb;
                options.Interlaced = interlaced;
                return test::PngFile(p, options);
            };
        };
        auto grey = [](const RasterImage& p) { return test::NetpbmFile(p, 5); };
        // The file name is part of the case: the third entry stores bitmap bytes under a .png
        // name, so there the contents and not the extension must decide.
        return {
            { "24-bit bitmap, direct", "scan.bmp", bmp24, 0, false, false },
            { "16-bit bitmap, direct", "scan.bmp", Bitmap16, 0, false, false },
            { "24-bit bitmap, cleanup's reader", "scan.png", bmp24, 3, false, true },
            { "16-bit bitmap, cleanup's reader", "scan.bmp", Bitmap16, 1, true, true },
            { "interlaced PNG, direct", "scan.png", png(true), 0, false, false },
            // Interlaced rows come out of order, on the cleanup's road as well.
            { "interlaced PNG, every format", "scan.png", png(true), 3, true, false },
            { "grey Netpbm, every format", "scan.pgm", grey, 2, true, false },
        };
    }

    // The picture as the road reads it, whole.
    RasterImage AsRead(const RoadCase& c, const std::filesystem::path& path)
    {
        if (!c.bitmapReader)
            return test::LoadWholePicture(path).Raster;
        RasterImage picture;
        LoadFromFile(picture, path);
        picture.Decode();
        return picture;
    }

    // The expected rows are computed from the written file, read whole and then thresholded in one
    // go, so no pixel values are fixed here and each format's own losses are already in them.
    TEST(ConversionInput, RowsAreThoseOfTheWholePictureThroughTheThreshold)
    {
        std::mt19937 rng(17);
        const test::TempFolder folder;
        for (const RoadCase& c : Roads()) {
            SCOPED_TRACE(c.name);
            // At 37 pixels a bitmap row takes 111 bytes at 24 bits and 74 at 16, neither a
            // multiple of four, so row padding is exercised too. The generator runs on from case
            // to case, so adding or moving a case changes the later drawings.
            const auto path = folder.Write(c.file, c.write(GreyScan(rng, 37, 23)));
            const RasterImage whole = AsRead(c, path);
            ASSERT_FALSE(whole.Empty());
            // Taken from the untouched picture, once for all thresholds of the case.
            const int otsu = OtsuThreshold(whole);
            // Levels 0 and 255 are the two ends of the range.
            for (const InkThreshold threshold : { InkThreshold { ThresholdMode::ExactBlack },
                     InkThreshold { ThresholdMode::Level, 0 },
                     InkThreshold { ThresholdMode::Level, 128 },
                     InkThreshold { ThresholdMode::Level, 255 },
                     InkThreshold { ThresholdMode::Auto } }) {
                // A level stays below 1000, so mode and level can both be read from the number.
                SCOPED_TRACE(static_cast<int>(threshold.Mode) * 1000 + threshold.Level);
                // A fresh copy each time, because ApplyThreshold changes the picture in place.
                RasterImage expected = whole;
                if (threshold.Mode != ThresholdMode::ExactBlack)
                    ApplyThreshold(
                        expected, threshold.Mode == ThresholdMode::Auto ? otsu : threshold.Level);
                RasterSink sink;
                const InputRead read
                    = ReadInput({ c.passCount, c.everyFormat, threshold }, path, sink);
                const RasterImage got = sink.Take();
                EXPECT_EQ(read.Loaded.Missing, MissingRows::None);
                // A chosen level is reported only for Auto; with a given level or exact black the
                // result must stay empty.
                EXPECT_EQ(read.ChosenThreshold,
                    threshold.Mode == ThresholdMode::Auto ? std::optional<int>(otsu)
                                                          : std::nullopt);
                ASSERT_EQ(got.BitCount(), expected.BitCount());
                EXPECT_EQ(test::PixelColours(got), test::PixelColours(expected));
            }
        }
    }

    // Auto needs pixels to choose from. With an icon that yields no raster, the read must end
    // without an exception, report NotARaster and leave both the level and the sink empty.
    TEST(ConversionInput, AutoChoosesNothingForAPictureWithoutRows)
    {
        const test::TempFolder folder;
        const auto icon = folder.Write("sign.ico", test::IconFile(1));
        RasterSink sink;
        const InputRead read
            = ReadInput({ 0, false, { ThresholdMode::Auto } }, icon, sink, ReadingFor::Preview);
        EXPECT_EQ(read.Loaded.Missing, MissingRows::NotARaster);
        EXPECT_FALSE(read.ChosenThreshold);
        EXPECT_TRUE(sink.Take().Empty());
    }

    // Several cases have two faults at once, an unknown extension and a missing file, and the
    // message shows which check came first.
    TEST(ConversionInput, FailuresComeInTheOrderALoadGivesThem)
    {
        const test::TempFolder folder;
        const auto missing = folder.Path() / "missing.bmp";
        const auto missingUnknown = folder.Path() / "missing.xyz";
        // Just the two signature bytes and one more, far short of a bitmap's headers.
        const auto text = folder.Write("notes.xyz", Bytes { 'B', 'M', 'x' });
        struct Case {
            const char* name;
            ReadingChoice choice;
            std::filesystem::path file;
            std::string message;
        };
        const std::string unknown = "拡張子 .xyz の画像形式は処理できません";
        // The first and fifth cases name the same missing file: the direct road rejects its
        // extension, while the bitmaps-only road does not look at the extension and reports the
        // file as missing.
        const std::vector<Case> cases = {
            { "direct, unknown extension of a missing file", { 0, false, {} }, missingUnknown,
                unknown },
            { "direct, missing file", { 0, false, {} }, missing, FileNotFoundText },
            { "every format, unknown extension of a missing file", { 3, true, {} }, missingUnknown,
                unknown },
            { "every format, missing file", { 3, true, {} }, missing, FileNotFoundText },
            { "bitmaps only, any extension of a missing file", { 3, false, {} }, missingUnknown,
                FileNotFoundText },
            // The bitmap signature sends it to the cleanup's reader whatever the extension.
            { "every format, a bitmap signature", { 3, true, {} }, text,
                "not a readable Windows bitmap (file shorter than its headers)" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RasterSink sink;
            try {
                ReadInput(c.choice, c.file, sink);
                // Reached only when nothing was thrown. The failure is not fatal, so the remaining
                // cases still run.
                ADD_FAILURE() << "read";
            } catch (const Error& error) {
                EXPECT_EQ(error.what(), c.message);
            }
        }
    }

} // namespace
} // namespace rastrel
