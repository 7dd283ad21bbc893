// What the trace and the segment list do when memory runs out: the list grows as far as the rule
// of 1024-record steps allows before it fails, and any failure of the trace's memory ends the
// conversion with the one message, Cancelled set and nothing saved; the optional steps after the
// trace leave the list as traced.
#include "allocation_limit.h"

#include "app/straightening_note.h"
#include "common/work_pool.h"
#include "lines/straighten.h"
#include "raster/raster_image.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/thread_counts.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

namespace rastrel::test {
namespace {

    // Appends until an append fails; the number of records stored before it.
    int FillUntilFull(SegmentList& list, int atMost)
    {
        list.StartTrace(10, 10);
        for (int i = 0; i < atMost; ++i)
            if (!list.AppendSegment(1, 1, 2, 2))
                return i;
        return atMost;
    }

    // A trace under a limit of 20,000 bytes a request, which must end the way a failed growth of
    // the list does: Cancelled, the message once, the list without storage.
    struct LimitedTrace {
        SegmentList List;
        RecordingHost Host;
        ConversionResult Result = ConversionResult::Completed;

        LimitedTrace(const RasterImage& picture, WorkPool& pool)
        {
            Host.Pool = &pool;
            EXPECT_TRUE(List.ResetSegments());
            Host.Events.reserve(10'000); // the log of the host's calls must not meet the limit
            auto work = std::make_unique<RasterImage>(picture);
            AllocationLimit limit(20'000);
            Result = ScanLine(std::move(work), 0, List, Host);
        }

        void ExpectEndedForLackOfMemory() const
        {
            EXPECT_EQ(Result, ConversionResult::Cancelled);
            EXPECT_TRUE(Host.Cancelled);
            EXPECT_EQ(Host.Messages(), std::vector<std::string> { MemoryFailureText });
            EXPECT_EQ(List.SegmentCount(), 0);
            EXPECT_EQ(List.SegmentCapacity(), 0);
        }
    };

    // Near a memory ceiling the room for 1.5 times the records may be refused where the next
    // 1024-record step still fits: the list must take that step.
    TEST(OutOfMemory, ListGrowsByTheRuleUpToTheLastBlockThatFits)
    {
        SegmentList list;
        int stored = 0;
        {
            AllocationLimit limit(10 * 1024 * sizeof(Segment) + 100);
            stored = FillUntilFull(list, 20 * 1024);
        }
        EXPECT_EQ(stored, 10 * 1024);
        // The failed growth gives the storage up.
        EXPECT_EQ(list.SegmentCount(), 0);
        EXPECT_EQ(list.SegmentCapacity(), 0);
        ASSERT_TRUE(list.ResetSegments());
        EXPECT_EQ(list.SegmentCapacity(), 1024);
    }

    TEST(OutOfMemory, ResetGivesTheStorageOfALargeDrawingBack)
    {
        SegmentList list;
        ASSERT_EQ(FillUntilFull(list, 200'000), 200'000);
        const std::size_t grown = LiveBytes();
        ASSERT_TRUE(list.ResetSegments());
        EXPECT_GE(grown - LiveBytes(), 190'000 * sizeof(Segment));
    }

    // On every thread count: the tables are made on the pool's threads, the list grows on the
    // calling thread alone, and a failure on either ends the trace in the same way.
    TEST(OutOfMemory, TraceStopsWhenTheListCannotGrow)
    {
        // 1100 two-pixel runs: the growth past 1024 records is refused; the trace's own tables for
        // this narrow picture stay far below the limit.
        std::vector<std::string> rows(2200);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = i % 2 == 0 ? "##." : "...";
        for (const unsigned threads : ThreadCounts) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            WorkPool pool(threads);
            const LimitedTrace trace(Picture(rows), pool);
            trace.ExpectEndedForLackOfMemory();
            // The failing append came during row 2 * 1024 (each even row gives one run).
            EXPECT_EQ(trace.Host.Turns(), 2 * 1024 + 1);
        }
    }

    // The trace's working memory (the ink mask, the run tables) is not the list's, but running out
    // of it ends the trace the same way instead of leaving the conversion without a word.
    TEST(OutOfMemory, TraceWorkingMemoryFailureEndsTheTraceLikeAFailedGrowth)
    {
        for (const unsigned threads : ThreadCounts) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            WorkPool pool(threads);
            // 1000 x 200: the ink mask takes 16 words a row, 25,600 bytes in one piece.
            LimitedTrace trace(
                Picture(std::vector<std::string>(200, std::string(1000, '.'))), pool);
            trace.ExpectEndedForLackOfMemory();
            EXPECT_TRUE(trace.Host.Steps().empty()) << "the mask is made before the first line";
            // Nothing is left broken: the next conversion starts with a fresh list.
            ASSERT_TRUE(trace.List.ResetSegments());
            EXPECT_EQ(trace.List.SegmentCapacity(), 1024);
        }
    }

    // The tables themselves too large: they are made in bands on the pool's threads, and the
    // failure of a band reaches the trace as the list's does.
    TEST(OutOfMemory, TraceTableFailureOnAWorkerEndsTheTraceLikeAFailedGrowth)
    {
        // 30,000 x 3 of "##.": the mask is 1,407 words (11 KB), but each row alone has 10,000
        // runs (80 KB), so a band of rows is over the limit however the rows are cut.
        std::string row;
        for (int i = 0; i < 10'000; ++i)
            row += "##.";
        for (const unsigned threads : ThreadCounts) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            WorkPool pool(threads);
            LimitedTrace trace(Picture(std::vector<std::string>(3, row)), pool);
            trace.ExpectEndedForLackOfMemory();
            EXPECT_TRUE(trace.Host.Steps().empty());
        }
    }

    // The steps after the trace leave the list as traced when memory runs out, and the note says
    // what was not done: a staircase whose index does not fit, and a merge that runs out half way,
    // once chains are done (a look-up among 2,000 pieces lying on one another wants more
    // candidates, 16 bytes each and about two an end, than the limit lets its list hold, after
    // the ten pieces of a dashed line before them have been merged; the index, 12 bytes an end,
    // fits). The list must not come back as the merged line followed by the pieces it took.
    TEST(OutOfMemory, StraighteningWithoutMemoryLeavesTheListAsTraced)
    {
        std::vector<Segment> staircase;
        for (int i = 0; i < 20'000; ++i)
            staircase.push_back({ float(2 * i), float(i), float(2 * i + 1), float(i) });
        std::vector<Segment> dashesAndPile;
        for (int i = 0; i < 10; ++i)
            dashesAndPile.push_back({ float(10 * i), 5, float(10 * i + 9), 5 });
        for (int i = 0; i < 2'000; ++i)
            dashesAndPile.push_back({ 500, 500, 501, 500 });
        struct Case {
            const char* Name;
            const std::vector<Segment>& Traced;
            float MaxX;
            std::size_t Limit;
        };
        const Case cases[] = {
            { "no room for the index", staircase, 40'000, 100'000 },
            { "no room half way", dashesAndPile, 600, 25 * dashesAndPile.size() },
        };
        for (const Case& c : cases) {
            for (const bool deskew : { false, true }) {
                SCOPED_TRACE(std::string(c.Name) + (deskew ? ", deskewed" : ""));
                SegmentList list = SegmentList::WithSegments(c.Traced, c.MaxX, c.MaxX);
                StraightenReport report;
                {
                    const AllocationLimit limit(c.Limit);
                    EXPECT_FALSE(MergeLines(list, 1.0f));
                    report = Straighten(list, { true, 1.0f, deskew });
                }
                EXPECT_EQ(
                    std::vector<Segment>(list.Segments().begin(), list.Segments().end()), c.Traced);
                EXPECT_EQ(list.MaxX(), c.MaxX);
                EXPECT_EQ(StraighteningNote(report),
                    deskew ? "(skew not measured: not enough memory) (lines not merged: not enough "
                             "memory)"
                           : "(lines not merged: not enough memory)");
            }
        }
        // Without the limit the dashed line before the pile is one segment.
        SegmentList list = SegmentList::WithSegments(dashesAndPile, 600, 600);
        ASSERT_TRUE(MergeLines(list, 1.0f));
        EXPECT_EQ(list[0].x1, 0);
        EXPECT_EQ(list[0].x2, 99);
    }

} // namespace
} // namespace rastrel::test
