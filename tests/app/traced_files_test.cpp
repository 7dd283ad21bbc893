// The conversion without cleanup reads a file in pieces straight into the trace's ink: for files
// of every format, depth and compression, its segments must be the plain walk's on the picture
// the file decodes to, with the progress steps and turns of the same drawing in a 24-bit bitmap.
#include "app/drawing.h"
#include "formats/picture_formats.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/reference_trace.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rastrel::test {
namespace {

    // A file image held in memory until the test writes it to a folder. The one name serves both
    // routes to the picture: its extension picks the reader for the whole-picture decode, and the
    // same name is given to the file that the conversion opens.
    struct TracedFile {
        std::string Name; // with the extension that chooses the reader
        Bytes File;
    };

    // The drawing at 4 and 8 bits: ink index 1 in a short palette of paper, ink and a grey.
    Bytes IndexedBitmap(const RasterImage& picture, int bits, bool rle)
    {
        std::vector<std::uint32_t> indices;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                const std::int32_t c = picture.GetPixels(x, y);
                // The numbers are positions in the palette set below, so the two orders must
                // agree. Every colour other than black and white becomes index 2, a single grey;
                // the test takes its expected segments from the decoded file, so this change of
                // colour does no harm to the comparison.
                indices.push_back(c == Black ? 1 : c == White ? 0 : 2);
            }
        BitmapBuilder builder(picture.Width(), picture.Height(), bits);
        builder.Palette({ White, Black, 0x202020 }).Pixels(indices);
        if (rle)
            builder.Rle();
        return builder.Build();
    }

    Bytes ThirtyTwoBitBitmap(const RasterImage& picture)
    {
        std::vector<std::uint32_t> words;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                const auto c = static_cast<std::uint32_t>(picture.GetPixels(x, y));
                // Swaps the first and third bytes and keeps the middle one, so 0x123456 becomes
                // 0x563412. The last term has no mask, which relies on the top byte of the colour
                // being zero.
                words.push_back((c & 0xFF) << 16 | (c & 0xFF00) | c >> 16);
            }
        return BitmapBuilder(picture.Width(), picture.Height(), 32).Pixels(words).TopDown().Build();
    }

    std::vector<TracedFile> Files(const RasterImage& picture)
    {
        TiffOptions strips = TiffOf(TiffKind::Rgb8, TiffCompression::Lzw);
        // For the test's 61 rows this gives twelve full strips and a last one of a single row. The
        // 32-pixel tiles below overhang in both directions: 150 x 61 needs 5 x 2 tiles, of which
        // the last column holds 22 pixels of picture and the last row 29.
        strips.RowsPerStrip = 5;
        TiffOptions tiles = TiffOf(TiffKind::Grey8, TiffCompression::Deflate);
        tiles.TileSize = 32;
        PngOptions interlaced = PngOf(PngKind::Rgb);
        interlaced.Interlaced = true;
        GifOptions gif;
        gif.Interlaced = true;
        JpegOptions jpeg;
        jpeg.Kind = JpegKind::Grey;
        jpeg.Progressive = true;
        // Names must stay distinct, because the test writes all these files into one folder.
        return {
            { "plan1.bmp", BmpFile(picture, 1) },
            { "plan4.bmp", IndexedBitmap(picture, 4, false) },
            { "plan-rle4.bmp", IndexedBitmap(picture, 4, true) },
            { "plan-rle8.bmp", IndexedBitmap(picture, 8, true) },
            { "plan24.bmp", BmpFile(picture, 24) },
            { "plan32.bmp", ThirtyTwoBitBitmap(picture) },
            { "plan.dib", BmpFile(picture, 8) },
            { "plan-g4.tif",
                TiffFile(picture, TiffOf(TiffKind::MinIsWhite1, TiffCompression::Group4)) },
            { "plan-rgb.tif", TiffFile(picture, strips) },
            { "plan-tiles.tif", TiffFile(picture, tiles) },
            { "plan-rgb16.tif", TiffFile(picture, TiffOf(TiffKind::Rgb16)) },
            { "plan.png", PngFile(picture, PngOf(PngKind::Palette)) },
            { "plan-adam7.png", PngFile(picture, interlaced) },
            { "plan.gif", GifFile(picture, gif) },
            { "plan.pbm", NetpbmFile(picture, 4) },
            { "plan.pgm", NetpbmFile(picture, 5) },
            { "plan.ppm", NetpbmFile(picture, 3) },
            { "plan.jpg", JpegFile(picture, jpeg) },
        };
    }

    std::vector<Segment> SegmentsOf(const Drawing& drawing)
    {
        return { drawing.List.Segments().begin(), drawing.List.Segments().end() };
    }

    TEST(TracedFiles, EveryReaderGivesThePlainWalkOfItsPicture)
    {
        std::mt19937 rng(18);
        const RasterImage picture = RandomPicture(rng, 150, 61);
        const TempFolder folder;

        // The events of the same drawing's conversion from a 24-bit bitmap.
        RecordingHost reference;
        Drawing plain;
        // Zero passes selects the conversion without cleanup; the runs in the loop below must use
        // the same value for their events to be comparable.
        plain.PassCount = 0;
        ASSERT_EQ(plain.ScanData(folder.Write("reference.bmp", BmpFile(picture, 24)), reference),
            ConversionResult::Completed);
        // Guards against a nearly empty drawing, on which the comparisons below would pass without
        // proving much.
        ASSERT_GT(plain.List.SegmentCount(), 50);

        for (const TracedFile& c : Files(picture)) {
            SCOPED_TRACE(c.Name);
            // The expected segments come from decoding the file as a whole and tracing that, not
            // from the drawn picture, so a lossy format such as JPEG is judged by the pixels it
            // really holds.
            const RasterImage decoded
                = test::ReadWholePicture(PictureExtension(c.Name), c.File).Raster;
            ASSERT_FALSE(decoded.Empty());
            std::vector<Segment> expected;
            for (const ReferenceSegment& s : ReferenceTrace(decoded))
                expected.push_back(s.Stored);

            RecordingHost host;
            Drawing drawing;
            drawing.PassCount = 0;
            ASSERT_EQ(
                drawing.ScanData(folder.Write(c.Name, c.File), host), ConversionResult::Completed);
            EXPECT_EQ(SegmentsOf(drawing), expected);
            // Events are held against the single 24-bit run, so a reader that gave turns or steps
            // of its own for each strip, tile or interlace pass would fail here even with correct
            // segments.
            EXPECT_EQ(host.Events, reference.Events);
        }
    }

} // namespace
} // namespace rastrel::test
