/*
 * Checks the coordinate text writer at two levels: first writing into sinks held in memory, where
 * the exact bytes and host events can be compared, then saving to real files in a test folder. The
 * dividing line throughout is where a failure occurs. A write that fails while segments are being
 * written becomes one message and a Failed result, while a failure to create or close the file, or
 * an exception from the host, reaches the caller as an exception. The tests of a failed or
 * interrupted save put a file with the text "old" in place first, then check that it is unchanged
 * and is the folder's one entry.
 */
#include "export/text_writer.h"

#include "common/error.h"
#include "common/file_error.h"
#include "export/file_output.h"
#include "support/file_size_limit.h"
#include "support/folder_test.h"
#include "support/os_files.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    namespace fs = std::filesystem;
    using test::FileSizeLimit;
    using test::HostEvent;
    using test::RecordingHost;

    // The two zeros stand where other tests pass the drawing's extent. The lines expected here
    // depend on the coordinates and the scale factor alone.
    SegmentList ListOf(const std::vector<Segment>& segments)
    {
        return SegmentList::WithSegments(segments, 0, 0);
    }

    SegmentList RepeatedList(int count)
    {
        // The round brackets matter: they ask for count copies of one segment. The count must not
        // be negative, since the cast would turn it into a huge size.
        return ListOf(
            std::vector<Segment>(static_cast<std::size_t>(count), Segment { 3, 50, 9, 50 }));
    }

    struct LinesCase {
        const char* name;
        std::vector<Segment> segments;
        float scaleFactor;
        const char* bytes;
    };

    // Halves round away from zero, so 1 x 0.03125 gives 0.0313, where rounding to even would give
    // 0.0312. With a negative scale, 0 x -0.5 is a negative zero in floating point, yet the text
    // must be 0.0000 without a sign.
    TEST(WriteCoordinateText, WritesOneLinePerSegment)
    {
        // The texts for 0.08467 come from the Python reference of the number-format tests; the
        // second case fails if the product is formatted without first being rounded to single
        // precision (5 x 0.08467f is 0.42334999... exactly, 0.42335 as a float).
        const LinesCase cases[] = {
            { "two lines at 0.5", { { 3, 50, 9, 50 }, { 3, 1, 9, 1 } }, 0.5f,
                "1.5000,25.0000,4.5000,25.0000\r\n1.5000,0.5000,4.5000,0.5000\r\n" },
            { "typed 0.08467", { { 3, 50, 9, 50 }, { 5, 15, 25, 1 } }, 0.08467f,
                "0.2540,4.2335,0.7620,4.2335\r\n0.4234,1.2701,2.1168,0.0847\r\n" },
            { "halves away from zero", { { 1, 0, 2, 1 } }, 0.03125f,
                "0.0313,0.0000,0.0625,0.0313\r\n" },
            { "negative scale", { { 3, 50, 9, 50 }, { 0, 0, 0, 0 } }, -0.5f,
                "-1.5000,-25.0000,-4.5000,-25.0000\r\n0.0000,0.0000,0.0000,0.0000\r\n" },
            { "empty list", {}, 0.5f, "" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            StringSink sink;
            RecordingHost host;
            EXPECT_EQ(WriteCoordinateText(sink, ListOf(c.segments), c.scaleFactor, host),
                WriterResult::Written);
            EXPECT_EQ(sink.Bytes, c.bytes);
            EXPECT_TRUE(host.Messages().empty());
            // This holds for the empty list too, because the closing step 20 is reported even when
            // no segment was written.
            EXPECT_EQ(host.Steps().back(), 20);
        }
    }

    TEST(WriteCoordinateText, TwoHundredFiftySegmentsGiveTwoTurns)
    {
        StringSink sink;
        RecordingHost host;
        EXPECT_EQ(WriteCoordinateText(sink, RepeatedList(250), 1.0f, host), WriterResult::Written);
        // The host gets a turn after every 100 segments, here after 100 and 200; the remaining 50
        // do not earn a third.
        EXPECT_EQ(host.Turns(), 2);
        // One step for each of the 250 segments, plus the closing 20.
        EXPECT_EQ(host.Steps().size(), 251u);
        EXPECT_EQ(host.Steps().back(), 20);
        EXPECT_EQ(
            sink.Bytes.size(), 250u * std::string("3.0000,50.0000,9.0000,50.0000\r\n").size());
    }

    // Accepts a given number of writes, then fails every one.
    class FailingSink final : public ByteSink {
    public:
        explicit FailingSink(int goodWrites)
            : goodWrites_(goodWrites)
        {
        }
        void Write(std::string_view bytes) override
        {
            // The attempt is counted before the test, so a refused write counts as well. With
            // goodWrites 4, attempts 1 to 4 are stored and the fifth throws before anything is
            // appended.
            if (++Attempts > goodWrites_)
                throw Error(DiskFullText);
            Bytes.append(bytes);
        }
        int Attempts = 0;
        std::string Bytes;

    private:
        int goodWrites_;
    };

    TEST(WriteCoordinateText, FailedLineEndsTheLoopWithOneMessage)
    {
        FailingSink sink(4);
        RecordingHost host;
        EXPECT_EQ(WriteCoordinateText(sink, RepeatedList(10), 1.0f, host), WriterResult::Failed);
        // Four good writes and the one that failed; a sixth attempt would mean the loop went on
        // after the failure.
        EXPECT_EQ(sink.Attempts, 5);
        EXPECT_EQ(std::count(sink.Bytes.begin(), sink.Bytes.end(), '\n'), 4);
        // Ten segments move the progress by 2 each. The fifth line fails, so its step 10 is
        // missing, and the message comes before the closing 20.
        const std::vector<HostEvent> expected = {
            { HostEvent::Progress, 2, {} },
            { HostEvent::Progress, 4, {} },
            { HostEvent::Progress, 6, {} },
            { HostEvent::Progress, 8, {} },
            { HostEvent::Message, 0, SaveFailedText },
            { HostEvent::Progress, 20, {} },
        };
        EXPECT_EQ(host.Events, expected);
    }

    // Entries lists the whole folder, so comparing it with a single name also catches a partial or
    // temporary file left behind.
    class SaveData1Test : public test::FolderTest { };

    TEST_F(SaveData1Test, WritesTheTxtNameAndReplacesItsOldContent)
    {
        Put(At("plan.txt"), "an older, longer save of the same drawing\r\n");
        RecordingHost host;
        const auto list = ListOf({ { 3, 50, 9, 50 }, { 3, 1, 9, 1 } });
        // The extension passed in is replaced: plan.csv is saved as plan.txt.
        EXPECT_EQ(SaveData1(At("plan.csv"), list, 0.5f, host), WriterResult::Written);
        const std::string bytes = Read(At("plan.txt"));
        EXPECT_EQ(bytes, "1.5000,25.0000,4.5000,25.0000\r\n1.5000,0.5000,4.5000,0.5000\r\n");
        // 31 and 29 bytes, each line counted with its two-byte CR LF ending.
        EXPECT_EQ(bytes.size(), 60u);
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
        EXPECT_EQ(host.Steps(), (std::vector<int> { 10, 20, 20 }));
    }

    TEST_F(SaveData1Test, EmptyListGivesAnEmptyFile)
    {
        Put(At("plan.txt"), "old");
        RecordingHost host;
        EXPECT_EQ(SaveData1(At("plan"), ListOf({}), 0.5f, host), WriterResult::Written);
        EXPECT_TRUE(fs::exists(At("plan.txt")));
        // The old three bytes must be gone although an empty list writes no line at all.
        EXPECT_EQ(fs::file_size(At("plan.txt")), 0u);
        EXPECT_EQ(host.Events, (std::vector<HostEvent> { { HostEvent::Progress, 20, {} } }));
    }

    TEST_F(SaveData1Test, CreationFailurePassesAsError)
    {
        Put(At("plan.txt"), "old");
        test::MakeReadOnly(At("plan.txt"));
        RecordingHost host;
        const auto list = RepeatedList(3);
        try {
            static_cast<void>(SaveData1(At("plan.csv"), list, 0.5f, host));
            ADD_FAILURE() << "saved over a read-only file";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), AccessDeniedText);
        }
        try {
            static_cast<void>(SaveData1(At("missing/plan.txt"), list, 0.5f, host));
            ADD_FAILURE() << "saved into a missing folder";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), PathNotFoundText);
        }
        // Both saves fail before the first segment, so the host sees neither a step nor a message.
        EXPECT_TRUE(host.Events.empty());
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

    // 100 000 lines are about 3 MB, so the second full buffer meets the 1.5 MiB limit in the loop.
    TEST_F(SaveData1Test, FailedLineKeepsThePreviousFile)
    {
        if (!FileSizeLimit::Available)
            GTEST_SKIP() << FileSizeLimit::Missing;
        Put(At("plan.txt"), "old");
        const auto list = RepeatedList(100000);
        RecordingHost host;
        WriterResult result = WriterResult::Written;
        {
            // 3 << 19 is 1,572,864 bytes, room for about 50,700 of these 31-byte lines, so the
            // limit is reached well before the last of the 100,000. The inner block ends the
            // limit's life before the results are checked.
            FileSizeLimit limit(3 << 19);
            result = SaveData1(At("plan.txt"), list, 1.0f, host);
        }
        EXPECT_EQ(result, WriterResult::Failed);
        EXPECT_EQ(host.Messages(), (std::vector<std::string> { SaveFailedText }));
        // Must stop the test here: with fewer than two events, the unsigned size() - 2 below would
        // wrap round and index out of range.
        ASSERT_GE(host.Events.size(), 2u);
        EXPECT_EQ(host.Events[host.Events.size() - 2].kind, HostEvent::Message);
        EXPECT_EQ(host.Events.back(), (HostEvent { HostEvent::Progress, 20, {} }));
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

    // The command-line program interrupts a save by throwing from the host: that is no failed line,
    // and
    // the half-written file must not replace the old one.
    TEST_F(SaveData1Test, HostExceptionPassesAndKeepsThePreviousFile)
    {
        Put(At("plan.txt"), "old");
        const auto list = RepeatedList(250);
        RecordingHost host;
        host.OnTurn = [](int) { throw std::runtime_error("interrupted"); };
        EXPECT_THROW(
            static_cast<void>(SaveData1(At("plan.txt"), list, 1.0f, host)), std::runtime_error);
        EXPECT_TRUE(host.Messages().empty());
        // The exception comes at the first turn, after 100 of the 250 segments; a second turn
        // would mean the save had carried on.
        EXPECT_EQ(host.Turns(), 1);
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

    TEST_F(SaveData1Test, FailedCloseKeepsThePreviousFileAndPassesAsError)
    {
        if (!FileSizeLimit::Available)
            GTEST_SKIP() << FileSizeLimit::Missing;
        Put(At("plan.txt"), "old");
        const auto list = RepeatedList(3);
        RecordingHost host;
        std::string text;
        {
            // Three lines make 93 bytes, which stay buffered during the loop, so the 10-byte limit
            // is not met until the file is closed.
            FileSizeLimit limit(10);
            try {
                static_cast<void>(SaveData1(At("plan.txt"), list, 1.0f, host));
            } catch (const Error& error) {
                text = error.what();
            }
        }
        EXPECT_EQ(text, IoErrorText(EFBIG));
        // Steps are 20 x n / 3 rounded down, then the closing 20. The full sequence shows that the
        // loop finished before the error arose.
        EXPECT_EQ(host.Steps(), (std::vector<int> { 6, 13, 20, 20 }));
        EXPECT_TRUE(host.Messages().empty());
        EXPECT_EQ(Read(At("plan.txt")), "old");
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.txt" }));
    }

} // namespace
} // namespace rastrel
