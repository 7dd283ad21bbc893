#include "app/drawing.h"
#include "app/preview.h"
#include "common/error.h"
#include "formats/decode_png.h"
#include "formats/encode_png.h"
#include "formats/picture_formats.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/read_whole.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "support/whole_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rastrel::test {
namespace {

    // A preview as text: 'r' a segment pixel, 'g' ink not on a segment, '.' paper.
    std::vector<std::string> Shades(const RasterImage& preview)
    {
        std::vector<std::string> rows;
        for (std::int32_t y = 0; y < preview.Height(); ++y) {
            std::string row;
            for (std::int32_t x = 0; x < preview.Width(); ++x) {
                const std::int32_t colour = preview.GetPixels(x, y);
                row += colour == PreviewSegment ? 'r'
                    : colour == PreviewInk      ? 'g'
                    : colour == PreviewPaper    ? '.'
                                                : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Segments given by columns and rows from the top, stored as a trace of an H-row picture.
    SegmentList Segments(std::int32_t width, std::int32_t height,
        const std::vector<std::vector<float>>& columnRowEnds)
    {
        std::vector<Segment> stored;
        const auto h = static_cast<float>(height);
        for (const auto& e : columnRowEnds)
            stored.push_back(Segment { e[0], h - e[1], e[2], h - e[3] });
        return SegmentList::WithSegments(
            std::move(stored), static_cast<float>(width), static_cast<float>(height));
    }

    TEST(Preview, AtFullSizeExactlyTheSegmentPixelsAreColoured)
    {
        // Ink everywhere a segment runs, plus ink no segment covers and dark grey that is not
        // ink ('g' in the picture); the segments run in all four directions, some with their ends
        // reversed, one over no ink at all.
        const RasterImage picture = Picture({
            "#######.g.",
            "#......#..",
            "#.#...#..#",
            "#..#.#....",
            "#...#.....",
            "##.#.#....",
        });
        const SegmentList list = Segments(10, 6,
            {
                { 0, 0, 6, 0 }, // along the top row
                { 0, 4, 0, 1 }, // up the left column, reversed
                { 2, 2, 4, 4 }, // down to the right
                { 3, 5, 7, 1 }, // up to the right
                { 5, 5, 5, 5 }, // one pixel
                { 9, 5, 9, 5 }, // one pixel where there is no ink
            });
        EXPECT_EQ(Shades(RenderPreview(picture, list, 10)),
            (std::vector<std::string> {
                "rrrrrrr...",
                "r......r..",
                "r.r...r..g",
                "r..r.r....",
                "r...r.....",
                "gg.r.r...r",
            }));
    }

    // A merged or turned segment runs at any angle from ends that need not be whole pixels: the
    // pixel nearest the line at each step is marked.
    TEST(Preview, ASegmentAtAnyAngleMarksThePixelsNearestIt)
    {
        const RasterImage picture
            = Picture({ "..........", "..........", "..........", ".........." });
        const SegmentList list
            = Segments(10, 4, { { 0.2f, 0.1f, 8.9f, 3.2f }, { 9, 3.4f, 9, 0.4f } });
        EXPECT_EQ(Shades(RenderPreview(picture, list, 10)),
            (std::vector<std::string> {
                "rr.......r",
                "..rrr....r",
                ".....rrr.r",
                "........rr",
            }));
    }

    TEST(Preview, TheLongerSideIsAtMostTheSizeAndTheAspectIsKept)
    {
        struct Case {
            std::int32_t Width, Height, Size, PreviewWidth, PreviewHeight;
        };
        const Case cases[] = {
            { 10, 4, 100, 10, 4 }, // small pictures are never enlarged
            { 10, 4, 10, 10, 4 },
            { 10, 4, 5, 5, 2 },
            { 4, 10, 5, 2, 5 },
            { 3000, 1000, 2000, 2000, 667 },
            { 999, 1000, 2, 2, 2 },
            { 1, 1000, 10, 1, 10 }, // the shorter side never drops to 0
            { 1000, 1, 10, 10, 1 },
            { 7, 7, 1, 1, 1 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " at "
                + std::to_string(c.Size));
            const RasterImage picture = RasterImage::Blank(c.Width, c.Height, 1, { White, Black });
            const RasterImage preview
                = RenderPreview(picture, Segments(c.Width, c.Height, {}), c.Size);
            EXPECT_EQ(preview.Width(), c.PreviewWidth);
            EXPECT_EQ(preview.Height(), c.PreviewHeight);
            EXPECT_EQ(preview.BitCount(), 24);
        }
        EXPECT_THROW(RenderPreview(Picture({ "#" }), Segments(1, 1, {}), 0), Error);
    }

    TEST(Preview, ScaledDownACellTakesTheStrongestShadeThatFallsInIt)
    {
        // 40 x 20 into 4 x 2: cells of 10 x 10 pixels. A one-pixel line in the first cells, a
        // single ink pixel in another, ink and a segment pixel sharing the last.
        RasterImage picture = RasterImage::Blank(40, 20, 24);
        for (std::int32_t y = 0; y < 20; ++y)
            for (std::int32_t x = 0; x < 40; ++x)
                picture.SetPixels(x, y, White);
        for (std::int32_t x = 0; x < 20; ++x)
            picture.SetPixels(x, 3, Black);
        picture.SetPixels(25, 15, Black);
        picture.SetPixels(31, 11, Black);
        picture.SetPixels(39, 19, Black);
        const SegmentList list = Segments(40, 20, { { 0, 3, 19, 3 }, { 39, 19, 39, 19 } });
        EXPECT_EQ(
            Shades(RenderPreview(picture, list, 4)), (std::vector<std::string> { "rr..", "..gr" }));
    }

    TEST(Preview, EncodedPngReadsBackAsTheSamePixels)
    {
        const RasterImage picture = Picture({ "#.r", "bg#", "..#", "#.b" });
        const RasterImage read = ReadWhole(ReadPngRows, EncodePng(picture)).Raster;
        ASSERT_EQ(read.Width(), 3);
        ASSERT_EQ(read.Height(), 4);
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(read.GetPixels(x, y), picture.GetPixels(x, y)) << x << "," << y;
        EXPECT_THROW(EncodePng(ToOneBit(picture, 1)), Error);
        EXPECT_THROW(EncodePng(RasterImage()), Error);
    }

    // The preview file of a real conversion, read back.
    RasterImage ConvertAndPreview(Drawing& drawing, const std::filesystem::path& input,
        const TempFolder& folder, std::int32_t size)
    {
        RecordingHost host;
        EXPECT_EQ(drawing.ScanData(input, host), ConversionResult::Completed);
        const auto target = folder / "preview.png";
        WritePreview(drawing, input, target, size);
        return test::LoadWholePicture(target).Raster;
    }

    TEST(Preview, ShowsTheTraceOfTheFileOnEachRoad)
    {
        // The stored segments land back on the picture's own pixels whichever road read the
        // file. The grey is the picture as read: on the cleanup road the corners the cleanup
        // took off stay grey, untraced.
        const RasterImage drawn = Picture({
            "..........",
            ".######...",
            ".#....#...",
            ".#....#...",
            ".######...",
            "..........",
        });
        const std::vector<std::string> direct {
            "..........",
            ".rrrrrr...",
            ".r....r...",
            ".r....r...",
            ".rrrrrr...",
            "..........",
        };
        const std::vector<std::string> cleaned {
            "..........",
            ".rrrrrg...",
            ".r....r...",
            ".r....r...",
            ".grrrrg...",
            "..........",
        };
        TempFolder folder;
        const auto bmp = folder.Write("plan.bmp", BmpFile(drawn, 1));
        const auto png = folder.Write("plan.png", PngFile(drawn));
        struct Case {
            std::filesystem::path Input;
            int Passes;
            bool EveryFormat;
            const std::vector<std::string>& Expected;
        };
        const Case cases[] = {
            { bmp, 0, false, direct },
            { png, 0, false, direct },
            { bmp, 1, false, cleaned },
            { bmp, 1, true, cleaned },
            { png, 1, true, cleaned },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Input.filename().string() + " with " + std::to_string(c.Passes)
                + (c.EveryFormat ? ", every format" : ""));
            Drawing drawing;
            drawing.PassCount = c.Passes;
            drawing.CleanupReadsEveryFormat = c.EveryFormat;
            EXPECT_EQ(Shades(ConvertAndPreview(drawing, c.Input, folder, 100)), c.Expected);
        }
    }

    TEST(Preview, ShowsThePictureAsTheThresholdLeftIt)
    {
        // Dark grey is no ink as read; a threshold that makes it black makes it ink and traced.
        TempFolder folder;
        const auto input
            = folder.Write("plan.png", PngFile(Picture({ "....", ".gg.", ".#..", "...." })));
        Drawing drawing;
        drawing.PassCount = 0;
        EXPECT_EQ(Shades(ConvertAndPreview(drawing, input, folder, 100)),
            (std::vector<std::string> { "....", "....", ".g..", "...." }));
        for (const InkThreshold threshold :
            { InkThreshold { ThresholdMode::Level, 254 }, InkThreshold { ThresholdMode::Auto } }) {
            drawing.Threshold = threshold;
            EXPECT_EQ(Shades(ConvertAndPreview(drawing, input, folder, 100)),
                (std::vector<std::string> { "....", ".rr.", ".r..", "...." }));
        }
    }

} // namespace
} // namespace rastrel::test
