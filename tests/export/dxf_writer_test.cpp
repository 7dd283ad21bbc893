/*
 * Checks the DXF output at two levels. Dxf writes a segment list into memory, where the bytes are
 * compared with a handwritten drawing or split into lines and checked by position; the SaveData2
 * tests go through a real folder and look at the file name, the replaced content and the progress
 * reports. The positions rest on a fixed layout: 94 header lines, 16 lines for each segment and 4
 * closing lines. A change to that layout therefore moves the indices used throughout.
 */
#include "export/dxf_writer.h"

#include "common/error.h"
#include "export/file_output.h"
#include "export/number_format.h"
#include "export/writer_progress.h"
#include "support/folder_test.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rastrel {
namespace {

    namespace fs = std::filesystem;
    using test::HostEvent;
    using test::RecordingHost;

    SegmentList ListOf(const std::vector<Segment>& segments, float width, float height)
    {
        return SegmentList::WithSegments(segments, width, height);
    }

    SegmentList RepeatedList(int count)
    {
        return ListOf(
            std::vector<Segment>(static_cast<std::size_t>(count), Segment { 3, 50, 9, 50 }), 100,
            50);
    }

    std::string Joined(const std::vector<std::string_view>& lines)
    {
        std::string text;
        for (const auto line : lines)
            text.append(line).append("\r\n");
        return text;
    }

    // Cuts at each CR LF and drops it. After the loop start lies just behind the last one, so text
    // without a final CR LF, or with bytes after it, fails the check.
    std::vector<std::string> SplitLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "bytes after the last CR LF";
        return lines;
    }

    // The header of a 100 x 50 picture at 0.5 mm per pixel, written out by hand.
    const std::string SmallHeader = Joined({ "  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER",
        "  1", "AC1009", "  9", "$DWGCODEPAGE", "  3", "DOS_932", "  9", "$EXTMAX", " 10",
        "     50", " 20", "     25", "  9", "$EXTMIN", " 10", "     0", " 20", "     0", "  9",
        "$LIMMAX", " 10", "     50", " 20", "     25", "  9", "$LIMMIN", " 10", "     0", " 20",
        "     0", "  0", "ENDSEC", "  0", "SECTION", "  2", "TABLES", "  0", "TABLE", "  2",
        "LTYPE", " 70", "     2", "  0", "LTYPE", "  2", "CONTINUOUS", " 70", "    64", "  3",
        "\x8E\xC0\x90\xFC", // 実線 in Shift-JIS
        " 72", "    65", " 73", "     0", " 40", "0.0", "  0", "LTYPE", "  2", "SCANDOT", " 70",
        "    64", "  3",
        "\x93\x5F\x90\xFC", // 点線 in Shift-JIS
        " 72", "    65", " 73", "     2", " 40", "6.0", " 49", "3", " 49", "-3", "  0", "ENDTAB",
        "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS", "  0", "ENDSEC", "  0", "SECTION",
        "  2", "ENTITIES" });
    // The segment from (3, 50) to (9, 50) at scale 0.5 gives 1.5, 25, 4.5 and 25. Values get three
    // leading spaces whatever their length, so they are not aligned to a column.
    const std::string SmallEntity
        = Joined({ "  0", "LINE", "  8", "RastrelTamLow", "  6", "CONTINUOUS", " 62", "  1", " 10",
            "   1.5000", " 20", "   25.0000", " 11", "   4.5000", " 21", "   25.0000" });
    const std::string Closing = Joined({ "  0", "ENDSEC", "  0", "EOF" });

    // The progress is set up with the list's own segment count; the host is passed in so that a
    // caller can look at what it recorded.
    std::string Dxf(const SegmentList& list, float scaleFactor, RecordingHost& host)
    {
        StringSink sink;
        WriterProgress progress(host, list.SegmentCount());
        WriteDxf(sink, list, scaleFactor, progress);
        return sink.Bytes;
    }

    TEST(WriteDxf, SmallDrawingByteForByte)
    {
        struct Case {
            const char* name;
            std::vector<Segment> segments;
            std::string bytes;
            std::size_t size;
            std::size_t lines;
        };
        // The sizes and line counts are a second check on the handwritten text: the two cases
        // differ by 124 bytes and 16 lines, which is exactly one LINE entity.
        const Case cases[] = {
            { "one segment", { { 3, 50, 9, 50 } }, SmallHeader + SmallEntity + Closing, 763, 114 },
            { "empty list", {}, SmallHeader + Closing, 639, 98 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            RecordingHost host;
            const std::string bytes = Dxf(ListOf(c.segments, 100, 50), 0.5f, host);
            EXPECT_EQ(bytes, c.bytes);
            EXPECT_EQ(bytes.size(), c.size);
            EXPECT_EQ(SplitLines(bytes).size(), c.lines);
        }
    }

    TEST(WriteDxf, HeaderHasFifteenDigitsAndEntitiesFourDecimals)
    {
        // An A4 sheet scanned at 300 dpi, the scale typed as 0.08467.
        RecordingHost host;
        const auto lines
            = SplitLines(Dxf(ListOf({ { 2479, 3508, 2479, 1 } }, 2480, 3508), 0.08467f, host));
        ASSERT_EQ(lines.size(), 114u);
        // The value line of a header pair, numbered from 1.
        const auto value = [&lines](int pair) { return lines[2 * pair - 1]; };
        // 2480 x 0.08467 would be 209.9816. The fifteen digits bring out that the factor is a
        // float slightly below the typed number.
        EXPECT_EQ(value(8), "     209.981599450111"); // $EXTMAX
        EXPECT_EQ(value(9), "     297.022359222174");
        EXPECT_EQ(value(14), "     209.981599450111"); // $LIMMAX
        EXPECT_EQ(value(15), "     297.022359222174");
        for (const int pair : { 11, 12, 17, 18 }) // $EXTMIN and $LIMMIN
            EXPECT_EQ(value(pair), "     0");
        EXPECT_EQ(lines[103], "   209.8969");
        EXPECT_EQ(lines[105], "   297.0224");
        EXPECT_EQ(lines[107], "   209.8969");
        EXPECT_EQ(lines[109], "   0.0847");
    }

    // The entity lines are assembled in a fixed buffer; every value, the longest texts of the
    // four-decimal format included, must come out as that format writes it.
    TEST(WriteDxf, EntityValuesAreTheFourDecimalFormatOfTheScaledCoordinates)
    {
        // The fixed seed repeats the same coordinates in every run, so a failure can be
        // reproduced.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coordinate(-70000, 70000);
        std::vector<Segment> segments(200);
        for (auto& s : segments)
            s = { coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng) };
        segments.push_back({ 0, -0.0f, 1, 2 });
        // The negative factors flip the signs and the huge ones give the longest texts. 70000 x
        // 3e33 is 2.1e38, still below the largest float of about 3.4e38, so no value becomes
        // infinite.
        for (const float scaleFactor : { 0.08467f, -0.5f, 3e17f, -3e33f }) {
            SCOPED_TRACE(scaleFactor);
            RecordingHost host;
            const auto lines = SplitLines(Dxf(ListOf(segments, 1, 1), scaleFactor, host));
            ASSERT_EQ(lines.size(), 98 + 16 * segments.size());
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const auto* entity = &lines[94 + 16 * i];
                const float values[]
                    = { segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2 };
                const char* codes[] = { " 10", " 20", " 11", " 21" };
                EXPECT_EQ(entity[0], "  0");
                EXPECT_EQ(entity[1], "LINE");
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(entity[8 + 2 * k], codes[k]);
                    // The product of two floats is exact in double, so the expected value is
                    // rounded only once, when it is narrowed to float.
                    EXPECT_EQ(entity[9 + 2 * k],
                        "   "
                            + FormatFixed(
                                static_cast<float>(static_cast<double>(values[k]) * scaleFactor)));
                }
            }
        }
    }

    class SaveData2DxfFile : public test::FolderTest { };

    // The save is asked for plan.DXF while an older plan.dxf exists. Where file names are
    // case-sensitive, a writer that kept the capitals would leave two entries, so the single entry
    // proves the lower-case ending.
    TEST_F(SaveData2DxfFile, WritesTheDxfNameAndReplacesItsOldContent)
    {
        Put(At("plan.dxf"), "an older save of the same drawing\r\n");
        RecordingHost host;
        EXPECT_EQ(SaveData2(At("plan.DXF"), ListOf({ { 3, 50, 9, 50 } }, 100, 50), 0.5f, host),
            WriterResult::Written);
        EXPECT_EQ(Read(At("plan.dxf")), SmallHeader + SmallEntity + Closing);
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.dxf" }));
        // One step comes from the only segment, which already reaches 20, and one from the close.
        EXPECT_EQ(host.Steps(), (std::vector<int> { 20, 20 }));
        EXPECT_TRUE(host.Messages().empty());
    }

    // Notes at every progress step whether the saved file is in place yet.
    class WatchingHost final : public RecordingHost {
    public:
        explicit WatchingHost(fs::path target)
            : target_(std::move(target))
        {
        }
        void Progress1(int step) override
        {
            // The base class still records the step, since Steps() is read later; there is one
            // InPlace entry for each call.
            RecordingHost::Progress1(step);
            InPlace.push_back(fs::exists(target_));
        }
        std::vector<bool> InPlace;

    private:
        fs::path target_;
    };

    TEST_F(SaveData2DxfFile, ClosingStepComesOnceTheFileIsInPlace)
    {
        // The folder must hold no plan.dxf beforehand, or the host would see the file in place
        // from the first step.
        const auto list = RepeatedList(250);
        WatchingHost host(At("plan.dxf"));
        EXPECT_EQ(SaveData2(At("plan.dxf"), list, 1.0f, host), WriterResult::Written);
        // 250 segments give 250 steps, all before the file appears under its name, and the closing
        // step is the 251st.
        std::vector<bool> expected(251, false);
        expected.back() = true;
        EXPECT_EQ(host.InPlace, expected);
        EXPECT_EQ(host.Steps().back(), 20);
        EXPECT_EQ(host.Turns(), 2);
        // A separate host keeps the steps of this comparison run out of the watched one.
        RecordingHost other;
        EXPECT_EQ(Read(At("plan.dxf")), Dxf(list, 1.0f, other));
    }

} // namespace
} // namespace rastrel
