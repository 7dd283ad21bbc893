#include "export/writer_progress.h"

#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace rastrel {
namespace {

    using test::HostEvent;
    using test::RecordingHost;

    RecordingHost WriteSegments(int segmentCount)
    {
        RecordingHost host;
        WriterProgress progress(host, segmentCount);
        for (int i = 0; i < segmentCount; ++i)
            progress.SegmentWritten();
        progress.Finish();
        return host;
    }

    // The 1-based numbers of the progress reports that a turn follows.
    std::vector<int> TurnsAfter(const RecordingHost& host)
    {
        std::vector<int> after;
        int reports = 0;
        for (const auto& e : host.Events) {
            if (e.kind == HostEvent::Progress)
                ++reports;
            else if (e.kind == HostEvent::Turn)
                after.push_back(reports);
        }
        return after;
    }

    TEST(WriterProgress, SmallListsReportEachSegmentThenTwenty)
    {
        // A sum kept in double precision would end the three-segment list at 19.
        EXPECT_EQ(WriteSegments(3).Steps(), (std::vector<int> { 6, 13, 20, 20 }));
        EXPECT_EQ(WriteSegments(7).Steps(), (std::vector<int> { 2, 5, 8, 11, 14, 17, 20, 20 }));
        EXPECT_EQ(WriteSegments(1).Steps(), (std::vector<int> { 20, 20 }));
        EXPECT_EQ(
            WriteSegments(0).Events, (std::vector<HostEvent> { { HostEvent::Progress, 20, {} } }));
    }

    // The step sequences of 100 and 250 segments were computed with a Python float32 emulation.
    TEST(WriterProgress, TurnsComeAfterEveryHundredthSegment)
    {
        const RecordingHost hundred = WriteSegments(100);
        const auto steps = hundred.Steps();
        ASSERT_EQ(steps.size(), 101u);
        EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 5),
            (std::vector<int> { 0, 0, 0, 0, 1 }));
        EXPECT_EQ(steps[99], 20);
        EXPECT_EQ(TurnsAfter(hundred), (std::vector<int> { 100 }));

        const RecordingHost twoFifty = WriteSegments(250);
        const auto longSteps = twoFifty.Steps();
        ASSERT_EQ(longSteps.size(), 251u);
        // The single-precision sum ends just below 20; the final report still shows 20.
        EXPECT_EQ(longSteps[249], 19);
        EXPECT_EQ(longSteps[250], 20);
        EXPECT_EQ(TurnsAfter(twoFifty), (std::vector<int> { 100, 200 }));
    }

} // namespace
} // namespace rastrel
