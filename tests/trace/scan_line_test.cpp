/*
 * Traces small pictures with ScanLine and compares the segments left in the list, and the progress
 * steps and turns the host recorded, with lists written by hand or with the plain walk of
 * ReferenceTrace. Most tests go through Trace, which gives ScanLine an emptied list and hands back
 * a copy of what it stored. Lines are numbered through all the passes: a W x H picture has H rows,
 * then W columns, then the diagonals, 3W + 3H in all. Cancel tests depend on that numbering,
 * because a cancel keeps what the earlier lines found. The pool and the cancel turn are set on the
 * host before the trace starts.
 */
#include "common/error.h"
#include "common/work_pool.h"
#include "raster/raster_image.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/reference_trace.h"
#include "support/thread_counts.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rastrel::test {
namespace {

    struct TraceResult {
        ConversionResult Result;
        std::vector<Segment> Segments;
    };

    // Runs ScanLine on a copy of the picture, since ScanLine is handed a unique_ptr and the
    // callers go on using theirs. A caller passes listOut when it needs more of the list than its
    // segments, such as the extents; otherwise the list lives only for this call.
    TraceResult Trace(const RasterImage& picture, RecordingHost& host, int passCount = 0,
        SegmentList* listOut = nullptr)
    {
        SegmentList local;
        SegmentList& list = listOut ? *listOut : local;
        // Emptied first, so that a list handed in by the caller adds no older segments to the
        // result.
        EXPECT_TRUE(list.ResetSegments());
        const ConversionResult result
            = ScanLine(std::make_unique<RasterImage>(picture), passCount, list, host);
        // The segments are copied out because the local list is gone once this returns.
        return { result, std::vector<Segment>(list.Segments().begin(), list.Segments().end()) };
    }

    std::vector<Segment> Stored(const std::vector<ReferenceSegment>& reference, int beforeLine)
    {
        std::vector<Segment> out;
        for (const auto& r : reference)
            if (r.Line < beforeLine)
                out.push_back(r.Stored);
        return out;
    }

    struct DrawnCase {
        const char* Name;
        std::vector<std::string> Rows;
        // Segments are x1, y1, x2, y2 with y counted up from the bottom: drawn row r of H has y =
        // H - r. In "two pixels" row 1 of 3 gives y = 2, hence { 1, 2, 2, 2 }. Rows come first,
        // then columns, then diagonals, as "corner splits a chain" shows with one horizontal, one
        // vertical and two diagonal segments.
        std::vector<Segment> Expected;
    };

    // Drawings whose traced lists are known by hand, in list order.
    const DrawnCase DrawnCases[] = {
        { "lone pixel", { ".....", "..#..", "....." }, {} },
        { "two pixels", { "....", ".##.", "...." }, { { 1, 2, 2, 2 } } },
        { "solid 3x3", { "###", "###", "###" },
            { { 0, 3, 2, 3 }, { 0, 1, 2, 1 }, { 0, 3, 0, 1 }, { 2, 3, 2, 1 } } },
        { "filled rectangle",
            { "..........", ".########.", ".########.", ".########.", ".........." },
            { { 1, 4, 8, 4 }, { 1, 2, 8, 2 }, { 1, 4, 1, 2 }, { 8, 4, 8, 2 } } },
        { "L shape", { ".....", ".#...", ".#...", ".####", "....." },
            { { 1, 2, 4, 2 }, { 1, 4, 1, 2 } } },
        { "line into a blob",
            { ".....................", "..........###........", "#####################",
                "..........###........", "....................." },
            { { 10, 4, 12, 4 }, { 0, 3, 10, 3 }, { 12, 3, 20, 3 }, { 10, 2, 12, 2 },
                { 10, 4, 10, 2 }, { 12, 4, 12, 2 } } },
        { "column at the left edge", { "#..", "#..", "#..", "..." }, { { 0, 4, 0, 2 } } },
        { "dark grey is not ink", { "ggg", "ggg" }, {} },
        { "falling pair", { "......", "..#...", "...#..", "......", "......" },
            { { 2, 4, 3, 3 } } },
        { "rising pair", { "......", "......", "...#..", "..#...", "......" }, { { 2, 2, 3, 3 } } },
        { "falling line",
            { ".#......", "..#.....", "...#....", "....#...", ".....#..", "........" },
            { { 1, 6, 5, 2 } } },
        { "chain open at the last column", { "......", "....#.", ".....#", "......" },
            { { 4, 3, 5, 2 } } },
        { "corner splits a chain",
            { ".#.....", "..##...", "...#...", "....#..", ".....#.", "......." },
            { { 2, 5, 3, 5 }, { 3, 5, 3, 4 }, { 1, 6, 2, 5 }, { 3, 4, 5, 2 } } },
        { "main falling diagonal twice", { "#....", ".#...", "....." },
            { { 0, 3, 1, 2 }, { 0, 3, 1, 2 } } },
        { "X", { "#...#", ".#.#.", "..#..", ".#.#.", "#...#" },
            { { 0, 5, 4, 1 }, { 0, 1, 4, 5 }, { 0, 5, 4, 1 }, { 0, 1, 4, 5 } } },
    };

    TEST(ScanLine, TracesDrawingsIntoTheListInOrder)
    {
        for (const auto& c : DrawnCases) {
            SCOPED_TRACE(c.Name);
            RecordingHost host;
            const auto traced = Trace(Picture(c.Rows), host);
            EXPECT_EQ(traced.Result, ConversionResult::Completed);
            // Comparing vectors checks the order too, so the right segments found in another order
            // of passes fail here.
            EXPECT_EQ(traced.Segments, c.Expected);
        }
    }

    // The picture is blank, so the extents must come from its size and not from any ink. The
    // maxima are the width and height themselves, 100 and 50, not the last pixel's 99 and 49.
    TEST(ScanLine, SetsTheExtentsOfThePicture)
    {
        RecordingHost host;
        // Owned by the test because the extents are read from the list after Trace returns; 7 and
        // 3 differ from the expected 100 and 50.
        SegmentList list = SegmentList::WithSegments({}, 7, 3);
        Trace(Picture(std::vector<std::string>(50, std::string(100, '.'))), host, 0, &list);
        EXPECT_EQ(list.MaxX(), 100);
        EXPECT_EQ(list.MaxY(), 50);
        EXPECT_EQ(list.MinX(), 0);
        EXPECT_EQ(list.MinY(), 0);
    }

    // The fast scan must give exactly the list of the plain walk, for sizes around the 64-pixel
    // word boundaries and for pictures one to four pixels wide or high.
    TEST(ScanLine, EqualsThePlainWalkOnRandomPictures)
    {
        // The fixed seed gives the same numbers on each run, so a failure can be found again by
        // the size and round in its trace message.
        std::mt19937 rng(20261218);
        const std::int32_t sizes[] = { 1, 2, 3, 4, 5, 17, 63, 64, 65, 127, 128, 129, 200 };
        for (std::int32_t w : sizes)
            for (std::int32_t h : sizes) {
                for (int round = 0; round < 3; ++round) {
                    const RasterImage picture = RandomPicture(rng, w, h);
                    SCOPED_TRACE(testing::Message() << w << " x " << h << " round " << round);
                    RecordingHost host;
                    const auto traced = Trace(picture, host);
                    ASSERT_EQ(traced.Result, ConversionResult::Completed);
                    ASSERT_EQ(traced.Segments, Stored(ReferenceTrace(picture), 1 << 30));
                }
            }
    }

    // Ink is decided by the palette colour and not by the index: the same drawing must give the
    // same segments with black at entry 0, at entry 1 or at entry 200.
    TEST(ScanLine, ReadsIndexedPicturesThroughThePalette)
    {
        std::mt19937 rng(7);
        const RasterImage picture = RandomPicture(rng, 70, 40);
        RecordingHost host;
        const auto expected = Trace(picture, host).Segments;
        // Two empty lists would also be equal, so the comparisons below mean something only if the
        // picture yields segments.
        ASSERT_FALSE(expected.empty());
        for (int blackIndex : { 0, 1 }) {
            SCOPED_TRACE(blackIndex);
            RecordingHost h1;
            EXPECT_EQ(Trace(ToOneBit(picture, blackIndex), h1).Segments, expected);
        }
        // An 8-bit picture whose ink is palette entry 200 and whose other entries are not black.
        const RasterImage oneBit = ToOneBit(picture, 1);
        // 0x010101 is one step from black in each channel, so a reader that takes nearly black for
        // ink would see the whole picture as ink.
        std::vector<std::int32_t> palette(256, 0x010101);
        palette[200] = Black;
        RasterImage indexed = RasterImage::Blank(70, 40, 8, palette);
        // Black is index 1 in oneBit, so a non-zero pixel is ink and becomes entry 200; the paper
        // becomes entry 3, one of the near-black entries.
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 70; ++x)
                indexed.Row(y)[x] = oneBit.GetPixels(x, y) ? 200 : 3;
        RecordingHost h8;
        EXPECT_EQ(Trace(indexed, h8).Segments, expected);
    }

    TEST(ScanLine, ReportsOneStepAndOneTurnPerLine)
    {
        const RasterImage picture = Picture({ "..#..", ".###.", "..#..", "....." });
        // Five columns and four rows: 3 * 5 + 3 * 4 = 27 lines, so with the completion 28 steps
        // and 28 turns are expected.
        const int lines = 3 * 5 + 3 * 4;
        for (int passCount : { 0, 3 }) {
            SCOPED_TRACE(passCount);
            RecordingHost host;
            Trace(picture, host, passCount);
            const auto steps = host.Steps();
            ASSERT_EQ(steps.size(), static_cast<std::size_t>(lines + 1));
            EXPECT_EQ(host.Turns(), lines + 1);
            // Without earlier passes the steps climb from 0 to 20, and the first is 20 / 27 cut to
            // 0. With passCount 3 they climb from 10 to 20, and the first is 10 plus 10 / 27, cut
            // to 10.
            EXPECT_EQ(steps.front(), passCount ? 10 : static_cast<int>(20.0f / lines));
            EXPECT_EQ(steps.back(), 20);
            // Every line is a progress step followed by a turn, and the completion is the same.
            for (std::size_t i = 0; i < host.Events.size(); ++i)
                EXPECT_EQ(host.Events[i].kind, i % 2 ? HostEvent::Turn : HostEvent::Progress);
        }
    }

    TEST(ScanLine, LastLineMayFallShortOfTwenty)
    {
        // For 3 x 3 the single-precision sum of the 18 increments stays below 20 in both ranges:
        // the last line reports 19 and only the completion reports 20.
        for (int passCount : { 0, 3 }) {
            SCOPED_TRACE(passCount);
            RecordingHost host;
            Trace(Picture({ "...", "...", "..." }), host, passCount);
            const auto steps = host.Steps();
            ASSERT_EQ(steps.size(), 19u);
            // There are 3 * 3 + 3 * 3 = 18 lines. The first step is 20 / 18 = 1.1, cut to 1, or 10
            // + 10 / 18 = 10.6, cut to 10.
            EXPECT_EQ(steps[0], passCount ? 10 : 1);
            EXPECT_EQ(steps[17], 19);
            EXPECT_EQ(steps[18], 20);
        }
    }

    // The passes computed in bands on several threads: the same list in the same order, and the
    // same host calls, for pictures narrow and wide, short and tall, where a band may hold one
    // line or a part of a word.
    TEST(ScanLine, EqualsThePlainWalkOnEveryThreadCount)
    {
        std::mt19937 rng(31);
        const std::pair<std::int32_t, std::int32_t> sizes[] = { { 1, 1 }, { 1, 70 }, { 70, 1 },
            { 3, 5 }, { 65, 300 }, { 300, 65 }, { 200, 200 }, { 129, 17 }, { 640, 40 } };
        for (const unsigned threads : ThreadCounts) {
            // One pool serves all the sizes, so it is also used again after pictures with fewer
            // lines than threads: 1 x 1 has 6 lines for up to 16 threads.
            WorkPool pool(threads);
            for (const auto& [w, h] : sizes) {
                const RasterImage picture = RandomPicture(rng, w, h);
                SCOPED_TRACE(testing::Message() << w << " x " << h << " on " << threads);
                RecordingHost plainHost;
                // Traced on a host whose Pool is left unset, to give the events that the run with
                // a pool must repeat one for one.
                const auto plain = Trace(picture, plainHost);
                RecordingHost host;
                host.Pool = &pool;
                const auto traced = Trace(picture, host);
                ASSERT_EQ(traced.Result, ConversionResult::Completed);
                ASSERT_EQ(traced.Segments, Stored(ReferenceTrace(picture), 1 << 30));
                EXPECT_EQ(host.Events, plainHost.Events);
            }
        }
    }

    // A cancel noticed at the start of line n keeps exactly what lines 0 .. n-1 found, on every
    // thread count: the first lines of the full list, in its order.
    TEST(ScanLine, CancelAtTheStartOfALineKeepsTheLinesBefore)
    {
        std::mt19937 rng(99);
        const RasterImage picture = RandomPicture(rng, 37, 29);
        const auto reference = ReferenceTrace(picture);
        const int lines = 3 * 37 + 3 * 29;
        for (const unsigned threads : ThreadCounts) {
            WorkPool pool(threads);
            // With 29 rows and 37 columns, 0 and 28 are the first and last row, 29 and 65 the
            // first and last column, and 66 starts the diagonals. The last line is 197.
            for (int line :
                { 0, 1, 28, 29, 29 + 5, 29 + 36, 66, 66 + 37, 66 + 74, 66 + 111, lines - 1 }) {
                SCOPED_TRACE(testing::Message() << "line " << line << " on " << threads);
                RecordingHost host;
                host.Pool = &pool;
                // Turns count from 1 and each line takes one, so the turn of line n is number n +
                // 1.
                host.CancelAtTurn = line + 1;
                const auto traced = Trace(picture, host);
                EXPECT_EQ(traced.Result, ConversionResult::Cancelled);
                EXPECT_EQ(traced.Segments, Stored(reference, line));
                // The cancelled line has already reported its step and taken its turn, so both
                // counts include it although its segments are left out.
                EXPECT_EQ(host.Turns(), line + 1);
                EXPECT_EQ(host.Steps().size(), static_cast<std::size_t>(line + 1))
                    << "no completion step";
            }
        }
    }

    TEST(ScanLine, CancelAtColumnOfTheColumnPass)
    {
        // Column c of the column pass is line H + c.
        const RasterImage picture = Picture({ "#.#.#", "#.#.#", "#####" });
        const int c = 2;
        RecordingHost host;
        host.CancelAtTurn = 3 + c + 1;
        const auto traced = Trace(picture, host);
        EXPECT_EQ(traced.Result, ConversionResult::Cancelled);
        // The bottom row gives the first segment and column 0 the second. Column 1 has a single
        // ink pixel and gives none; column 2 would give { 2, 3, 2, 1 }, but the cancel comes
        // before it is scanned.
        const std::vector<Segment> expected { { 0, 1, 4, 1 }, { 0, 3, 0, 1 } };
        EXPECT_EQ(traced.Segments, expected);
    }

    TEST(ScanLine, EncodedPictureFailsAtTheFirstPixelRead)
    {
        // One row of two pixels, RLE8: a run of 2 pixels of index 1, end of bitmap.
        const RasterImage encoded = RasterImage::Encoded(
            2, 1, Compression::Rle8, false, { 2, 1, 0, 1 }, { White, Black });
        RecordingHost host;
        SegmentList list;
        EXPECT_THROW(
            static_cast<void>(ScanLine(std::make_unique<RasterImage>(encoded), 0, list, host)),
            Error);
        // The first line reports its step and takes its turn before its pixels are read, so one of
        // each is recorded when the error is thrown.
        EXPECT_EQ(host.Steps().size(), 1u);
        EXPECT_EQ(host.Turns(), 1);
    }

} // namespace
} // namespace rastrel::test
