#include "app/drawing.h"
#include "common/error.h"
#include "support/bitmap_builder.h"
#include "support/fixtures.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace rastrel::test {
namespace {

    class DrawingTest : public testing::Test {
    protected:
        TempFolder folder;
        RecordingHost host;
        Drawing drawing;

        void SetUp() override { drawing.PassCount = 0; }
    };

    TEST_F(DrawingTest, ConvertsABitmapAndMarksTheDataReady)
    {
        const auto file = folder.Write("plan.BMP", PairBitmap());
        drawing.ScanData(file, host);
        EXPECT_TRUE(drawing.DataReady);
        ASSERT_EQ(drawing.List.SegmentCount, 1);
        EXPECT_EQ(drawing.List.Segments[0], (Segment { 1, 2, 2, 2 }));
        EXPECT_FALSE(drawing.Image6.has_value()) << "the hand-over picture is cleared";

        // Busy state with Cancel, one turn before the work, 3W + 3H line steps, completion.
        ASSERT_GE(host.Events.size(), 3u);
        EXPECT_EQ(host.Events[0], (HostEvent { HostEvent::Begin, 1, ConvertCaption }));
        EXPECT_EQ(host.Events[1].kind, HostEvent::Turn);
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
        EXPECT_EQ(host.Steps().size(), 3u * 4 + 3u * 3 + 1);
        EXPECT_EQ(host.Steps().back(), 20);
    }

    TEST_F(DrawingTest, FailedLoadsLeaveNothingToSave)
    {
        struct Case {
            const char* Name;
            std::string File;
            std::vector<std::uint8_t> Bytes;
            std::string Text; // empty: any text
        };
        const std::vector<Case> cases {
            { "unknown extension", "plan.xyz", PairBitmap(), "拡張子 .xyz の画像形式は処理できません" },
            { "missing file", "", {}, "ファイルが見つかりません" },
            { "not a bitmap", "plan.bmp", { 'P', '4', '\n' }, "" },
            { "run-length encoded dib",
                "plan.dib", BitmapBuilder(4, 3, 8).Pixel(1, 1, 0).Rle().Build(), "" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            // A good conversion first: a failed one must take away the right to save it.
            drawing.ScanData(folder.Write("good.bmp", PairBitmap()), host);
            ASSERT_TRUE(drawing.DataReady);
            host.Events.clear();
            const auto file = c.File.empty() ? folder / "absent.bmp" : folder.Write(c.File, c.Bytes);
            try {
                drawing.ScanData(file, host);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                if (!c.Text.empty()) {
                    EXPECT_EQ(std::string(e.what()), c.Text);
                }
            }
            EXPECT_FALSE(drawing.DataReady);
            EXPECT_FALSE(drawing.Image6.has_value());
            EXPECT_EQ(host.Events.back().kind, HostEvent::End) << "busy state taken down";
            EXPECT_EQ(drawing.List.SegmentCount, 0);
        }
    }

    TEST_F(DrawingTest, CancelDuringTheTraceKeepsTheSegmentsButNotTheReadyFlag)
    {
        const auto file = folder.Write("plan.bmp", PairBitmap());
        host.CancelAtTurn = 1 + 3 + 1; // the driver's turn, three rows, then the first column
        drawing.ScanData(file, host);
        EXPECT_FALSE(drawing.DataReady);
        EXPECT_EQ(drawing.List.SegmentCount, 1);
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
    }

    TEST_F(DrawingTest, CancelBeforeTheTraceSkipsIt)
    {
        const auto file = folder.Write("plan.bmp", PairBitmap());
        host.CancelAtTurn = 1;
        drawing.ScanData(file, host);
        EXPECT_FALSE(drawing.DataReady);
        EXPECT_EQ(drawing.List.SegmentCount, 0);
        EXPECT_TRUE(host.Steps().empty());
    }

    TEST_F(DrawingTest, NextConversionStartsWithOneBlockOfStorage)
    {
        // 1100 horizontal pairs grow the list past 1024 records.
        BitmapBuilder big(3, 2200, 1);
        big.Palette({ White, Black });
        for (int y = 0; y < 2200; y += 2)
            big.Pixel(0, y, 1).Pixel(1, y, 1);
        drawing.ScanData(folder.Write("big.bmp", big.Build()), host);
        EXPECT_EQ(drawing.List.SegmentCapacity, 2048);
        drawing.ScanData(folder.Write("plan.bmp", PairBitmap()), host);
        EXPECT_EQ(drawing.List.SegmentCapacity, 1024);
        EXPECT_EQ(drawing.List.SegmentCount, 1);
    }

    TEST(SaveCaption, NamesTheFileAsPassedAndTheFormat)
    {
        EXPECT_EQ(SaveCaption("C:\\図面\\plan.DXF", 2), "plan.DXFをDXF形式で保存中");
        EXPECT_EQ(SaveCaption("/home/a/plan.csv", 1), "plan.csvをTxt形式で保存中");
        EXPECT_EQ(SaveCaption("d:plan", 3), "planをJWC形式で保存中");
        EXPECT_EQ(SaveCaption("plan", 7), "planをTxt形式で保存中");
    }

    TEST_F(DrawingTest, SaveReportsCompletionAfterTheBusyStateIsDown)
    {
        drawing.ScanData(folder.Write("plan.bmp", PairBitmap()), host);
        host.Events.clear();
        drawing.ScaleFactor = 0.5f;
        drawing.SaveData(folder / "plan.csv", 1, host);
        EXPECT_EQ(ReadText(folder / "plan.txt"), "0.5000,1.0000,1.0000,1.0000\r\n");
        ASSERT_GE(host.Events.size(), 4u);
        EXPECT_EQ(host.Events[0].kind, HostEvent::Turn);
        EXPECT_EQ(host.Events[1], (HostEvent { HostEvent::Begin, 0, "plan.csvをTxt形式で保存中" }));
        EXPECT_EQ(host.Events[host.Events.size() - 2].kind, HostEvent::End);
        EXPECT_EQ(host.Events.back(), (HostEvent { HostEvent::Message, 0, SaveDoneText }));
    }

    TEST_F(DrawingTest, SaveErrorsLeaveWithoutTheCompletionMessage)
    {
        drawing.ScanData(folder.Write("plan.bmp", PairBitmap()), host);
        host.Events.clear();
        EXPECT_THROW(drawing.SaveData(folder / "no-such-folder" / "plan.txt", 1, host), Error);
        EXPECT_EQ(host.Events.back().kind, HostEvent::End);
        EXPECT_TRUE(host.Messages().empty());
    }

} // namespace
} // namespace rastrel::test
