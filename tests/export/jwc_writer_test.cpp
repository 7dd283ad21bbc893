/*
 * Compares the output of WriteJwc with expected bytes at fixed offsets, and checks the scale, the
 * extended arithmetic behind the coordinates and the saving through SaveData3. The Jwc helper runs
 * the writer into a string. Four text records of 200 bytes come first, binary settings follow up
 * to offset 2389, then 22 bytes per segment and 2304 zero bytes. A list of n segments therefore
 * gives 4693 + 22n bytes, and segment i, counted from 0, starts at 2389 + 22i.
 */
#include "export/jwc_writer.h"

#include "common/error.h"
#include "common/extended.h"
#include "export/file_output.h"
#include "export/writer_progress.h"
#include "support/folder_test.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    namespace fs = std::filesystem;
    using test::HostEvent;
    using test::RecordingHost;

    SegmentList ListOf(const std::vector<Segment>& segments, float width)
    {
        return SegmentList::WithSegments(segments, width, 50);
    }

    // The segments are all alike because the callers care about their number. The default width
    // gives scale 5 at factor 0.5: 50/841 rounds to 0 and is raised to 5.
    SegmentList RepeatedList(int count, float width = 100)
    {
        return ListOf(
            std::vector<Segment>(static_cast<std::size_t>(count), Segment { 3, 50, 9, 50 }), width);
    }

    std::string Jwc(const SegmentList& list, float scaleFactor, RecordingHost& host)
    {
        StringSink sink;
        WriterProgress progress(host, list.SegmentCount());
        WriteJwc(sink, list, scaleFactor, progress);
        return sink.Bytes;
    }

    // A 200-byte text record: the text, spaces up to byte 199, a line feed.
    std::string Record(const std::string& text)
    {
        // The text may have at most 199 bytes, a trailing NUL included; beyond that the unsigned
        // subtraction wraps round and the string constructor throws.
        return text + std::string(199 - text.size(), ' ') + "\n";
    }

    // Reads little-endian, from the highest byte down: 61 5F 02 43 gives 0x43025F61. The cast to
    // an unsigned byte stops a negative char from spreading its sign bits, and at() throws past
    // the end.
    std::uint32_t U32At(const std::string& bytes, std::size_t offset)
    {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes.at(offset + i));
        return value;
    }

    std::uint16_t U16At(const std::string& bytes, std::size_t offset)
    {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(offset))
            | static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8);
    }

    const std::string Record1
        = Record("jw_cad(c)data.......a...m...............Rastrel Tamlow      ");
    // The NUL after the text is part of the record and comes before the blanks. The std::string
    // wrapper is needed: a bare literal plus '\0' would be pointer arithmetic and add nothing.
    const std::string Record3 = Record(std::string("0.5,0.0,3.0,15.0,1,1,0,0,0,1,0.0,0.0,0.0,0.0,"
                                                   "0.0,0.0,0,0,0,1000.000,1000.000,100.000,"
                                                   "200.000,300.000,500.000,0,-39,1")
        + '\0');
    const std::string Record4 = Record(
        std::string("5D6F:0000,5D6F:0000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,36,-23.45,0,0,-1,215,0")
        + '\0');

    TEST(WriteJwc, EmptyListGivesTheFixedLayout)
    {
        RecordingHost host;
        const std::string bytes = Jwc(ListOf({}, 100), 0.5f, host);
        ASSERT_EQ(bytes.size(), 4693u);
        EXPECT_EQ(bytes.substr(0, 200), Record1);
        EXPECT_EQ(Record1.substr(60), std::string(139, ' ') + "\n");
        EXPECT_EQ(bytes.substr(200, 200),
            Record(std::string("0,0,0,0,0,3,2,1,1,5,0,1,1,1,5,5,5,10,0,0,0,0,1,2,3,910,910,0,0,0,"
                               "518,0")
                + '\0'));
        EXPECT_EQ(bytes.substr(400, 200), Record3);
        EXPECT_EQ(bytes.substr(600, 200), Record4);
        EXPECT_EQ(bytes.substr(800, 909), std::string(909, '\0'));
        // 44 values of two bytes fill 1709 to 1796, so the scale follows at 1797. It also stands
        // as the tenth field of the second text record.
        const std::vector<int> settings
            = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 20, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100, 20,
                  20, 25, 30, 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 5, 5, 5, 10, 10, 10, 10, 10 };
        std::vector<int> read;
        for (std::size_t i = 0; i < settings.size(); ++i)
            read.push_back(U16At(bytes, 1709 + 2 * i));
        EXPECT_EQ(read, settings);
        EXPECT_EQ(U16At(bytes, 1797), 5);
        EXPECT_EQ(bytes.substr(1799, 30), "101010101010101010101010101010");
        EXPECT_EQ(bytes.substr(1829, 544), std::string(544, '\x01'));
        // The length is given because the bytes start with a NUL, at which a plain literal would
        // end.
        EXPECT_EQ(bytes.substr(2373, 16),
            std::string("\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0", 16));
        EXPECT_EQ(bytes.substr(2389), std::string(2304, '\0'));
        EXPECT_TRUE(host.Events.empty());
    }

    TEST(WriteJwc, SecondRecordCarriesTheCountAndTheScale)
    {
        RecordingHost host;
        // 84100/841 is exactly 100. The longer count and scale must be taken out of the padding:
        // 75 characters, a NUL, 123 blanks and the line feed are again 200 bytes.
        const std::string bytes = Jwc(RepeatedList(1234, 84100), 1.0f, host);
        ASSERT_EQ(bytes.size(), 4693u + 22u * 1234u);
        const std::string record = bytes.substr(200, 200);
        EXPECT_EQ(record,
            "1234,0,0,0,0,3,2,1,1,100,0,1,1,1,5,5,5,10,0,0,0,0,1,2,3,910,910,0,0,0,518,0"
                + std::string(1, '\0') + std::string(123, ' ') + "\n");
        EXPECT_EQ(U16At(bytes, 1797), 100);
    }

    // The scale starts as maxX x scaleFactor / 841, rounded to a whole number. Results below 5
    // become 5, a 6 stays, and those above 10 go up to the next multiple of ten, so 11 gives 20
    // and 101 gives 110.
    TEST(JwcScale, RoundsHalvesToEvenThenRaisesToTens)
    {
        struct Case {
            float maxX, scaleFactor;
            std::int32_t scale;
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float infinity = std::numeric_limits<float>::infinity();
        // 2147483640 is the largest multiple of ten that an int32 holds, and products too large
        // for the range end there. Zero times infinity is not a number and falls to 5, as a NaN
        // factor does.
        const Case cases[] = {
            { 7569, 0.5f, 5 }, // 3784.5 = 4.5 x 841, the tie goes down to 4
            { 8410, 1, 10 },
            { 17661, 0.5f, 10 }, // 10.5 x 841, the tie goes down to 10
            { 9251, 1, 20 }, // 11 x 841
            { 9251, 0.5f, 6 }, // 5.5 x 841, the tie goes up to 6
            { 10933, 0.5f, 6 }, // 6.5 x 841
            { 3000, 6.35f, 30 }, // 22.65 rounds to 23
            { 16820, 1, 20 }, // a multiple of 10 stays
            { 84941, 1, 110 }, // 101
            { 841, 1, 5 },
            { 100, 0.5f, 5 }, // rounds to 0
            { 100, -0.5f, 5 },
            { 3000, 1e30f, 2147483640 }, // beyond the int32 range
            { 3000, infinity, 2147483640 },
            { 0, infinity, 5 }, // not a number
            { 3000, nan, 5 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.maxX << " x " << c.scaleFactor);
            EXPECT_EQ(JwcScale(c.maxX, c.scaleFactor), c.scale);
        }
    }

    // A drawing 3000 pixels wide at 6.35 mm per pixel: N = 30, D = 30 x 841/518 = 48.7065620...,
    // and the point x = 1000 becomes 1000 x 6.35 / D = 130.3725738...; the float bits come from an
    // exact rational model that rounds to 64 bits, then to 24.
    TEST(WriteJwc, SegmentRecordsHoldTheCoordinatesOverD)
    {
        RecordingHost host;
        const std::string bytes
            = Jwc(ListOf({ { 1000, 0, -0.0f, 1000 }, { 3, 50, 9, 50 } }, 3000), 6.35f, host);
        ASSERT_EQ(bytes.size(), 4693u + 2 * 22u);
        EXPECT_EQ(U16At(bytes, 1797), 30);
        EXPECT_EQ(bytes.substr(200, 15), "2,0,0,0,0,3,2,1");
        // bit_cast compiles only for equal sizes, so JwcUnit must return a four-byte value.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(JwcUnit(30)), 0x4242D385u);
        EXPECT_EQ(U32At(bytes, 2389), 0x43025F61u);
        EXPECT_EQ(U32At(bytes, 2389 + 4), 0u);
        // The sign of -0.0f must survive the scaling. Comparing bits shows it, while a float
        // comparison would treat both zeros as equal.
        EXPECT_EQ(U32At(bytes, 2389 + 8), 0x80000000u);
        EXPECT_EQ(U32At(bytes, 2389 + 12), 0x43025F61u);
        EXPECT_EQ(bytes.substr(2389 + 16, 6), std::string("\x01\x01\x00\x00\x00\x00", 6));
        EXPECT_EQ(U32At(bytes, 2411), 0x3EC84095u); // 3 -> 0.3911177
        EXPECT_EQ(U32At(bytes, 2411 + 4), 0x40D0989Bu); // 50 -> 6.518629
        EXPECT_EQ(U32At(bytes, 2411 + 8), 0x3F963070u); // 9 -> 1.173353
        EXPECT_EQ(U32At(bytes, 2411 + 12), 0x40D0989Bu);
        EXPECT_EQ(bytes.substr(2411 + 16, 6), std::string("\x01\x01\x00\x00\x00\x00", 6));
        EXPECT_EQ(bytes.substr(2433), std::string(2304, '\0'));
    }

    // Extended must be the x87 format at full precision: a compiler whose long double is a double,
    // or a library that switched the x87 precision control to 53 bits, would pass the compile-time
    // check of the type and still round differently here.
    TEST(JwcExtendedArithmetic, RoundsToASixtyFourBitSignificandAtRunTime)
    {
        // volatile keeps the compiler from working out the quotient itself, so the division runs
        // on the processor.
        volatile Extended dividend = 841;
        volatile Extended divisor = 518;
        const Extended ratio = dividend / divisor;
        int exponent = 0;
        // frexp splits 1.6236 into 0.8118 x 2^1, hence the exponent 1. A fraction in [0.5, 1)
        // times 2^64 fits 64 bits with the top bit set, so the whole significand can be compared
        // as an integer.
        const auto significand
            = static_cast<std::uint64_t>(std::ldexp(std::frexp(ratio, &exponent), 64));
        EXPECT_EQ(exponent, 1);
        // 841/518 correctly rounded to 64 bits; 53-bit arithmetic ends in 0x...FD0800.
        EXPECT_EQ(significand, 0xCFD08E5500FD08E5u);
    }

    class SaveData3JwcFile : public test::FolderTest { };

    TEST_F(SaveData3JwcFile, WritesTheJwcNameAndReplacesItsOldContent)
    {
        Put(At("plan.jwc"), "an older save of the same drawing");
        const auto list = RepeatedList(250);
        RecordingHost host;
        EXPECT_EQ(SaveData3(At("plan.txt"), list, 0.5f, host), WriterResult::Written);
        // The reference run gets its own host, so that its events do not add to those counted
        // below.
        RecordingHost other;
        EXPECT_EQ(Read(At("plan.jwc")), Jwc(list, 0.5f, other));
        EXPECT_EQ(Entries(), (std::vector<std::string> { "plan.jwc" }));
        EXPECT_EQ(host.Turns(), 2);
        // One step more than the 250 segments.
        EXPECT_EQ(host.Steps().size(), 251u);
        EXPECT_EQ(host.Events.back(), (HostEvent { HostEvent::Progress, 20, {} }));
        EXPECT_TRUE(host.Messages().empty());
    }

} // namespace
} // namespace rastrel
