// The three writers with their records formatted on several threads: the bytes, each write, the
// progress steps and turns, and the point where a failure stops them, all as on one thread.
#include "common/error.h"
#include "common/file_error.h"
#include "common/work_pool.h"
#include "export/dxf_writer.h"
#include "export/file_output.h"
#include "export/jwc_writer.h"
#include "export/text_writer.h"
#include "export/writer_progress.h"
#include "support/recording_host.h"
#include "support/thread_counts.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::RecordingHost;

    // Keeps every write apart; fails every write after the first `goodWrites`.
    class WritesSink final : public ByteSink {
    public:
        explicit WritesSink(int goodWrites = -1)
            : goodWrites_(goodWrites)
        {
        }
        void Write(std::string_view bytes) override
        {
            if (goodWrites_ >= 0 && static_cast<int>(Writes.size()) >= goodWrites_)
                throw Error(DiskFullText);
            Writes.emplace_back(bytes);
        }
        std::vector<std::string> Writes;

    private:
        int goodWrites_;
    };

    // Whole pixel coordinates, as the trace gives them, and a few that are not.
    SegmentList RandomList(std::mt19937& rng, int count)
    {
        std::uniform_int_distribution<int> pixel(0, 30000);
        std::vector<Segment> segments;
        for (int i = 0; i < count; ++i) {
            const auto at = [&] {
                return i % 97 == 0 ? static_cast<float>(pixel(rng)) / 7.0f
                                   : static_cast<float>(pixel(rng));
            };
            segments.push_back({ at(), at(), at(), at() });
        }
        return SegmentList::WithSegments(std::move(segments), 30000, 20000);
    }

    struct Written {
        int result = 0; // WriterResult, or -1 when the writer threw
        std::vector<std::string> writes;
        std::vector<test::HostEvent> events;
        bool operator==(const Written&) const = default;
    };

    enum class Format { Text, Dxf, Jwc };

    Written WriteWith(Format format, const SegmentList& list, WorkPool* pool, int goodWrites = -1)
    {
        WritesSink sink(goodWrites);
        RecordingHost host;
        host.Pool = pool;
        Written written;
        try {
            if (format == Format::Text) {
                written.result = static_cast<int>(WriteCoordinateText(sink, list, 0.08467f, host));
            } else {
                WriterProgress progress(host, list.SegmentCount());
                if (format == Format::Dxf)
                    WriteDxf(sink, list, 0.08467f, progress);
                else
                    WriteJwc(sink, list, 0.08467f, progress);
            }
        } catch (const Error&) {
            written.result = -1;
        }
        written.writes = std::move(sink.Writes);
        written.events = std::move(host.Events);
        return written;
    }

    TEST(OrderedWriting, EveryThreadCountWritesWhatOneThreadWrites)
    {
        std::mt19937 rng(8);
        // Lists of no block, one, part of one, and many blocks of 1024 records.
        std::vector<SegmentList> lists;
        for (int count : { 0, 1, 1023, 1024, 1025, 9000 })
            lists.push_back(RandomList(rng, count));
        for (const Format format : { Format::Text, Format::Dxf, Format::Jwc })
            for (const SegmentList& list : lists) {
                const Written plain = WriteWith(format, list, nullptr);
                for (const unsigned threads : test::ThreadCounts) {
                    SCOPED_TRACE(testing::Message()
                        << "format " << static_cast<int>(format) << ", " << list.SegmentCount()
                        << " segments on " << threads << " threads");
                    WorkPool pool(threads);
                    EXPECT_TRUE(WriteWith(format, list, &pool) == plain);
                }
            }
    }

    // A write that fails in the third block: the text writer reports it once and stops there, the
    // others throw it; either way nothing after it is written, on every thread count.
    TEST(OrderedWriting, AFailedWriteStopsAtTheSameRecordOnEveryThreadCount)
    {
        std::mt19937 rng(9);
        const SegmentList list = RandomList(rng, 6000);
        for (const Format format : { Format::Text, Format::Dxf, Format::Jwc }) {
            const Written plain = WriteWith(format, list, nullptr, 2500);
            EXPECT_EQ(
                plain.result, format == Format::Text ? static_cast<int>(WriterResult::Failed) : -1);
            for (const unsigned threads : test::ThreadCounts) {
                SCOPED_TRACE(testing::Message()
                    << "format " << static_cast<int>(format) << " on " << threads << " threads");
                WorkPool pool(threads);
                EXPECT_TRUE(WriteWith(format, list, &pool, 2500) == plain);
            }
        }
    }

    // The host may throw (the command line's Ctrl-C during a save): the writer lets it through at
    // once, and the workers stop with it.
    TEST(OrderedWriting, AHostThatThrowsStopsTheWorkers)
    {
        class ThrowingHost : public RecordingHost {
        public:
            void ProcessMessages() override
            {
                RecordingHost::ProcessMessages();
                if (Turns() == 30)
                    throw std::runtime_error("interrupted");
            }
        };
        std::mt19937 rng(10);
        const SegmentList list = RandomList(rng, 8000);
        for (const unsigned threads : test::ThreadCounts) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            WorkPool pool(threads);
            WritesSink sink;
            ThrowingHost host;
            host.Pool = &pool;
            EXPECT_THROW(
                static_cast<void>(WriteCoordinateText(sink, list, 1.0f, host)), std::runtime_error);
            EXPECT_EQ(sink.Writes.size(), 3000u);
        }
    }

} // namespace
} // namespace rastrel
