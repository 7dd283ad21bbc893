#include "lines/line_chains.h"
#include "lines/skew.h"
#include "lines/straighten.h"
#include "raster/ink_mask.h"
#include "support/recording_host.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace rastrel::test {
namespace {

    using Segments = std::vector<Segment>;

    Segments Merged(const Segments& pieces, float tolerance = 1.0f)
    {
        SegmentList list = SegmentList::WithSegments(pieces, 100, 100);
        EXPECT_TRUE(MergeLines(list, tolerance));
        return { list.Segments().begin(), list.Segments().end() };
    }

    struct MergeCase {
        std::string Name;
        Segments Pieces;
        float Tolerance;
        Segments Expected;
    };

    // Hand-made lists whose merge is known exactly: what joins, what must stay apart, and that
    // whatever merges with nothing keeps its place and its values.
    TEST(MergeLines, HandMadeCases)
    {
        const Segment h { 0, 5, 10, 5 };
        const std::vector<MergeCase> cases {
            { "gap of one pixel, tolerance 1", { h, { 12, 5, 20, 5 } }, 1, { { 0, 5, 20, 5 } } },
            { "gap of two pixels, tolerance 1", { h, { 13, 5, 20, 5 } }, 1,
                { h, { 13, 5, 20, 5 } } },
            { "gap of two pixels, tolerance 3", { h, { 13, 5, 20, 5 } }, 3, { { 0, 5, 20, 5 } } },
            { "gap of four pixels, tolerance 3", { h, { 15, 5, 20, 5 } }, 3,
                { h, { 15, 5, 20, 5 } } },
            { "overlapping pieces", { h, { 8, 5, 20, 5 } }, 1, { { 0, 5, 20, 5 } } },
            { "a piece given backwards", { h, { 20, 5, 11, 5 } }, 1, { { 0, 5, 20, 5 } } },
            { "an L", { h, { 10, 5, 10, 0 } }, 1, { h, { 10, 5, 10, 0 } } },
            { "a T", { h, { 5, 5, 5, 0 } }, 1, { h, { 5, 5, 5, 0 } } },
            { "crossing lines", { h, { 5, 10, 5, 0 }, { 0, 0, 10, 10 } }, 1,
                { h, { 5, 10, 5, 0 }, { 0, 0, 10, 10 } } },
            { "a 45-degree line in two pieces", { { 0, 0, 5, 5 }, { 6, 6, 10, 10 } }, 1,
                { { 0, 0, 10, 10 } } },
            { "a repeated diagonal", { { 0, 9, 4, 5 }, { 0, 9, 4, 5 } }, 1, { { 0, 9, 4, 5 } } },
            { "the two edges of a wall two pixels thick", { h, { 0, 6, 10, 6 } }, 1,
                { h, { 0, 6, 10, 6 } } },
            { "the edges of a wall two pixels thick, one longer behind",
                { { 2, 5, 20, 5 }, { 0, 4, 20, 4 } }, 1, { { 2, 5, 20, 5 }, { 0, 4, 20, 4 } } },
            { "the end of a wall two pixels thick", { h, { 0, 6, 10, 6 }, { 10, 5, 10, 6 } }, 1,
                { h, { 0, 6, 10, 6 }, { 10, 5, 10, 6 } } },
            { "two 45-degree runs side by side that overlap",
                { { 0, 0, 20, 20 }, { 15, 14, 35, 34 } }, 1,
                { { 0, 0, 20, 20 }, { 15, 14, 35, 34 } } },
            { "a short piece overlapping the next row", { { 0, 5, 6, 5 }, { 3, 6, 40, 6 } }, 1,
                { { 0, 5, 6, 5 }, { 3, 6, 40, 6 } } },
            { "the merged line takes the first piece's place",
                { { 50, 50, 50, 40 }, h, { 70, 70, 80, 80 }, { 11, 5, 30, 5 } }, 1,
                { { 50, 50, 50, 40 }, { 0, 5, 30, 5 }, { 70, 70, 80, 80 } } },
        };
        for (const MergeCase& c : cases)
            EXPECT_EQ(Merged(c.Pieces, c.Tolerance), c.Expected) << c.Name;
    }

    // A one-pixel line drawn at a slant is traced as a staircase of horizontal pieces with
    // 45-degree steps; merged, it is one segment from end to end. A rotated scan's line is often
    // two pixels high where its rows change: each row then runs on a few pixels under the next
    // one, the rows overlap instead of meeting, and two short risers stand at the ends of every
    // overlap. Those rows still make one segment, without a riser left over.
    TEST(MergeLines, StaircaseOfASlantedLine)
    {
        struct Line {
            double Slope;
            std::int32_t Overlap; // pixels each row runs on under the next one
        };
        for (const auto [slope, overlap] :
            { Line { 0.02, 0 }, Line { 0.1, 0 }, Line { 0.3, 0 }, Line { 0.7, 0 },
                Line { 0.0175, 3 }, Line { 0.0175, 6 }, Line { 0.0524, 1 }, Line { 0.0524, 2 } }) {
            constexpr std::int32_t W = 400, H = 300;
            InkMask ink(W, H);
            const auto rowAt = [rise = slope](std::int32_t x) {
                return static_cast<std::int32_t>(std::lround(20 + rise * (x - 10)));
            };
            for (std::int32_t x = 10; x < 390; ++x)
                for (std::int32_t back = 0; back <= overlap && x - back >= 10; ++back)
                    ink.Row(rowAt(x - back))[x >> 6] |= std::uint64_t { 1 } << (x & 63);
            SegmentList list;
            RecordingHost host;
            ASSERT_TRUE(list.ResetSegments());
            ASSERT_EQ(ScanLine(std::move(ink), 0, list, host), ConversionResult::Completed);
            ASSERT_GT(list.SegmentCount(), 2) << slope << " " << overlap;
            ASSERT_TRUE(MergeLines(list, 1.0f));
            ASSERT_EQ(list.SegmentCount(), 1) << slope << " " << overlap;
            const Segment s = list[0];
            const double left = std::min(s.x1, s.x2), right = std::max(s.x1, s.x2);
            EXPECT_NEAR(left, 10, 1) << slope << " " << overlap;
            EXPECT_NEAR(right, 389, 1) << slope << " " << overlap;
            EXPECT_NEAR(std::abs((s.y2 - s.y1) / (s.x2 - s.x1)), slope, 0.005)
                << slope << " " << overlap;
        }
    }

    // The trace often leaves a pixel-long piece at the corner where a 45-degree line begins. It
    // is part of the line, but the merged line must follow the long piece: it stays exactly at
    // 45 degrees and does not move off its pixels.
    TEST(MergeLines, ACornerBitDoesNotTurnALongLine)
    {
        const Segments merged = Merged({ { 9, 10, 10, 10 }, { 10, 10, 110, 110 } });
        ASSERT_EQ(merged.size(), 1u);
        const Segment& s = merged[0];
        EXPECT_EQ(s.x2 - s.x1, s.y2 - s.y1);
        EXPECT_NEAR(s.y1 - s.x1, 0, 0.01);
        EXPECT_NEAR(s.x2, 110, 0.01);
    }

    TEST(Snapped, WithinFiveHundredthsOfADegree)
    {
        const auto at = [](double degrees, double length = 1000) {
            const double r = degrees * std::numbers::pi / 180;
            return Segment { 100, 200, static_cast<float>(100 + length * std::cos(r)),
                static_cast<float>(200 + length * std::sin(r)) };
        };
        for (const double base : { 0.0, 45.0, 90.0, 135.0, 180.0, -45.0, -90.0 }) {
            const Segment near = Snapped(at(base + 0.04));
            const double dx = double { near.x2 } - near.x1, dy = double { near.y2 } - near.y1;
            if (base == 0 || base == 180)
                EXPECT_EQ(near.y1, near.y2) << base;
            else if (base == 90 || base == -90)
                EXPECT_EQ(near.x1, near.x2) << base;
            else
                EXPECT_EQ(std::abs(dx), std::abs(dy)) << base;
            EXPECT_NEAR(std::hypot(dx, dy), 1000, 0.01) << base;
            EXPECT_NEAR(
                (near.x1 + near.x2) / 2, (at(base + 0.04).x1 + at(base + 0.04).x2) / 2, 0.01)
                << base;
            EXPECT_EQ(Snapped(at(base + 0.06)), at(base + 0.06)) << base;
            EXPECT_EQ(Snapped(at(base - 0.06)), at(base - 0.06)) << base;
        }
        // Merged lines are snapped; a piece that merged with nothing is not.
        const Segments pieces { { 0, 10, 400, 10.2f }, { 401, 10.2f, 800, 10.5f },
            { 0, 50, 400, 50.2f } };
        const Segments merged = Merged(pieces);
        ASSERT_EQ(merged.size(), 2u);
        EXPECT_EQ(merged[0].y1, merged[0].y2);
        EXPECT_EQ(merged[1], pieces[2]);
    }

    TEST(TurnSegments, AboutTheGivenCentre)
    {
        std::vector<Segment> s { { 60, 25, 70, 25 }, { 50, 25, 50, 35 } };
        TurnSegments(s, 90, 50, 25);
        EXPECT_NEAR(s[0].x1, 50, 1e-4);
        EXPECT_NEAR(s[0].y1, 35, 1e-4);
        EXPECT_NEAR(s[0].x2, 50, 1e-4);
        EXPECT_NEAR(s[0].y2, 45, 1e-4);
        EXPECT_NEAR(s[1].x1, 50, 1e-4);
        EXPECT_NEAR(s[1].y1, 25, 1e-4);
        EXPECT_NEAR(s[1].x2, 40, 1e-4);
        EXPECT_NEAR(s[1].y2, 25, 1e-4);
    }

    // Long lines turned by a known angle about the middle of a 1000 x 600 picture.
    SegmentList TurnedFrame(double degrees)
    {
        std::vector<Segment> lines;
        for (const float y : { 20.0f, 200.0f, 400.0f, 580.0f })
            lines.push_back({ 10, y, 990, y });
        for (const float x : { 10.0f, 500.0f, 990.0f })
            lines.push_back({ x, 590, x, 10 });
        TurnSegments(lines, degrees, 500, 300);
        return SegmentList::WithSegments(lines, 1000, 600);
    }

    TEST(Straighten, TurnsTheSegmentsBackAboutTheMiddleAndEnclosesThem)
    {
        SegmentList list = TurnedFrame(2.5);
        const StraightenReport report = Straighten(list, { false, 1.0f, true });
        ASSERT_EQ(report.Skew, SkewOutcome::Corrected);
        EXPECT_NEAR(report.Degrees, 2.5, 1e-6);
        EXPECT_NEAR(list[0].x1, 10, 1e-3);
        EXPECT_NEAR(list[0].y1, 20, 1e-3);
        EXPECT_NEAR(list[6].y2, 10, 1e-3);

        // A line along the bottom row that the skew did not touch reaches below the picture
        // once the rest is turned straight; the extents follow it.
        const SegmentList frame = TurnedFrame(2.5);
        Segments lines { frame.Segments().begin(), frame.Segments().end() };
        lines.push_back({ 0, 1, 1000, 1 });
        SegmentList outside = SegmentList::WithSegments(lines, 1000, 600);
        ASSERT_EQ(Straighten(outside, { false, 1.0f, true }).Skew, SkewOutcome::Corrected);
        for (const Segment& s : outside.Segments()) {
            EXPECT_LE(outside.MinX(), std::min(s.x1, s.x2));
            EXPECT_LE(outside.MinY(), std::min(s.y1, s.y2));
            EXPECT_GE(outside.MaxX(), std::max(s.x1, s.x2));
            EXPECT_GE(outside.MaxY(), std::max(s.y1, s.y2));
        }
        EXPECT_LT(outside.MinY(), 0);
    }

    TEST(Straighten, SmallSkewAndTooLittleInk)
    {
        SegmentList small = TurnedFrame(0.01);
        const Segments before { small.Segments().begin(), small.Segments().end() };
        const StraightenReport report = Straighten(small, { false, 1.0f, true });
        EXPECT_EQ(report.Skew, SkewOutcome::TooSmall);
        EXPECT_EQ(Segments(small.Segments().begin(), small.Segments().end()), before);

        SegmentList sparse = SegmentList::WithSegments({ { 0, 0, 50, 1 }, { 3, 3, 4, 4 } }, 60, 60);
        EXPECT_EQ(Straighten(sparse, { true, 1.0f, true }).Skew, SkewOutcome::TooLittleInk);
    }

    TEST(Straighten, WithoutEitherStepNothingChanges)
    {
        SegmentList list = TurnedFrame(1);
        const Segments before { list.Segments().begin(), list.Segments().end() };
        EXPECT_EQ(Straighten(list, {}).Skew, SkewOutcome::NotAsked);
        EXPECT_EQ(Segments(list.Segments().begin(), list.Segments().end()), before);
        EXPECT_EQ(list.MaxX(), 1000);
        EXPECT_EQ(list.MinY(), 0);
    }

} // namespace
} // namespace rastrel::test
