/*
 * Turns a segment list into the bytes of one drawing file. JwcScale derives a whole-number scale
 * from the list's width, and JwcUnit turns it into the divisor for the coordinates. The same scale
 * goes into the head, so head and records agree only while both come from one JwcScale result.
 * WriteJwc sends head, records and tail to the sink in that order, and SaveData3 supplies the
 * sink, the file name and the progress.
 */
#include "export/jwc_writer.h"

#include "common/error.h"
#include "common/extended.h"
#include "common/host.h"
#include "export/file_output.h"
#include "export/ordered_records.h"
#include "export/reported_save.h"
#include "export/save_formats.h"
#include "export/writer_progress.h"
#include "trace/segment_list.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace rastrel {

namespace {

    // Folded by the compiler in the extended format itself, so it is 841/518 correctly rounded to
    // a 64-bit significand.
    constexpr Extended UnitRatio = 841.0L / 518.0L;

    // The largest multiple of 10 that an int32 holds: the raising rule leaves it as it is.
    constexpr Extended LargestScale = 2147483640;

    // Independent of the floating-point rounding mode, which a host library might have changed.
    Extended RoundHalfEven(Extended value)
    {
        // 12.5 splits into 12 and 0.5 and stays 12 because 12 is even; 13.5 becomes 14.
        const Extended whole = std::floor(value);
        const Extended fraction = value - whole; // exact: it needs no bits that value lacks
        if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0))
            return whole + 1;
        return whole;
    }

    constexpr std::size_t TextRecordSize = 200;
    // Four text records (800), 909 zeros, the table (88), the scale (2), 30, 544 and 16 bytes. It
    // only reserves memory, so a change to Head must be counted here by hand.
    constexpr std::size_t HeadSize = 2389;
    constexpr std::size_t RecordSize = 22;
    constexpr std::size_t TailSize = 2304;

    constexpr std::uint16_t SettingTable[44]
        = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 20, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100, 20, 20,
              25, 30, 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 5, 5, 5, 10, 10, 10, 10, 10 };

    // The text, cut at 199 bytes, padded with spaces to 199, then a line feed.
    void AppendTextRecord(std::string& out, std::string_view text)
    {
        text = text.substr(0, TextRecordSize - 1);
        out.append(text);
        out.append(TextRecordSize - 1 - text.size(), ' ');
        out.push_back('\n');
    }

    void AppendDecimal(std::string& out, std::int32_t value)
    {
        // The longest int32, "-2147483648", takes 11 characters, so the conversion cannot run out
        // of room.
        char digits[12];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }

    void AppendUint16(std::string& out, std::uint16_t value)
    {
        out.push_back(static_cast<char>(value & 0xFF));
        out.push_back(static_cast<char>(value >> 8));
    }

    // Shifts fix the byte order whatever the host's own is: 1.0f, bits 3F800000, is stored as 00
    // 00 80 3F.
    void StoreFloat(char* out, float value)
    {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }

    // Everything before the first segment record.
    std::string Head(std::int32_t segmentCount, std::int32_t scale)
    {
        std::string head;
        head.reserve(HeadSize);

        AppendTextRecord(head, "jw_cad(c)data.......a...m...............Rastrel Tamlow      ");

        std::string counts;
        AppendDecimal(counts, segmentCount);
        counts += ",0,0,0,0,3,2,1,1,";
        AppendDecimal(counts, scale);
        counts += ",0,1,1,1,5,5,5,10,0,0,0,0,1,2,3,910,910,0,0,0,518,0";
        // The zero byte belongs to the record and ends its text; the padding spaces come after it.
        counts.push_back('\0');
        AppendTextRecord(head, counts);

        using namespace std::string_view_literals;
        // The sv suffix keeps the closing zero byte in the length; a plain literal would be
        // measured only up to it.
        AppendTextRecord(head,
            "0.5,0.0,3.0,15.0,1,1,0,0,0,1,0.0,0.0,0.0,0.0,0.0,0.0,0,0,0,1000.000,1000.000,100.000,"
            "200.000,300.000,500.000,0,-39,1\0"sv);
        AppendTextRecord(
            head, "5D6F:0000,5D6F:0000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,36,-23.45,0,0,-1,215,0\0"sv);

        head.append(909, '\0');
        for (const std::uint16_t value : SettingTable)
            AppendUint16(head, value);
        // Only the low 16 bits fit here: a scale of 70000 is stored as 4464, while the text record
        // above holds it in full.
        AppendUint16(head, static_cast<std::uint16_t>(scale & 0xFFFF));
        // The characters of "10", not the number 10.
        for (int i = 0; i < 15; ++i)
            head += "10";
        head.append(544, '\x01');
        for (int i = 0; i < 16; ++i)
            head.push_back(static_cast<char>(i * 16));
        return head;
    }

} // namespace

// With maxX 7000 and factor 2.5 the ratio is about 20.8, which rounds to 21 and is raised to 30. A
// ratio of 2 gives 5, and a negative one is clamped to 0 and also gives 5.
std::int32_t JwcScale(float maxX, float scaleFactor)
{
    const Extended ratio = static_cast<Extended>(maxX) * scaleFactor / 841;
    // Tested before the clamp, which would let a NaN through to an integer conversion that is
    // undefined for it.
    if (std::isnan(ratio))
        return 5;
    auto scale
        = static_cast<std::int64_t>(RoundHalfEven(std::clamp(ratio, Extended(0), LargestScale)));
    // 7 stays 7, but 11 becomes 20. The clamp's upper end is itself a multiple of 10, so raising
    // cannot leave the int32 range.
    if (scale > 10 && scale % 10 != 0)
        scale += 10 - scale % 10;
    return static_cast<std::int32_t>(std::max<std::int64_t>(scale, 5));
}

float JwcUnit(std::int32_t scale) { return static_cast<float>(scale * UnitRatio); }

float JwcCoordinate(float value, float scaleFactor, float unit)
{
    // The product of two floats fits exactly in a 64-bit significand, so rounding starts at the
    // division. At scale 10 the unit is about 16.2355, and 1000 x 0.5 is stored as about 30.797.
    return static_cast<float>(static_cast<Extended>(value) * scaleFactor / unit);
}

void WriteJwc(ByteSink& sink, const SegmentList& list, float scaleFactor, WriterProgress& progress)
{
    const std::int32_t scale = JwcScale(list.MaxX(), scaleFactor);
    const float unit = JwcUnit(scale);
    sink.Write(Head(list.SegmentCount(), scale));

    static constexpr char RecordEnd[] = { 1, 1, 0, 0, 0, 0 };
    // The first function may run on several threads at once, so it only reads shared values and
    // writes to its own record. The sink and the progress are touched only in the second, which
    // runs on the calling thread in list order.
    OrderedRecords(progress.Pool(), list.SegmentCount(), RecordSize)
        .Run(
            [&](std::int32_t i, char* record) {
                const Segment& segment = list[i];
                StoreFloat(record, JwcCoordinate(segment.x1, scaleFactor, unit));
                StoreFloat(record + 4, JwcCoordinate(segment.y1, scaleFactor, unit));
                StoreFloat(record + 8, JwcCoordinate(segment.x2, scaleFactor, unit));
                StoreFloat(record + 12, JwcCoordinate(segment.y2, scaleFactor, unit));
                std::memcpy(record + 16, RecordEnd, sizeof RecordEnd);
                return record + RecordSize;
            },
            [&](std::int32_t, std::string_view record) {
                sink.Write(record);
                // Counted after the write, so a record whose write throws is not reported as
                // written.
                progress.SegmentWritten();
                return true;
            });

    // An empty list still gets head and tail, 4693 bytes; three segments make 4759.
    static constexpr char Tail[TailSize] = {};
    sink.Write(std::string_view(Tail, TailSize));
}

WriterResult SaveData3(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host)
{
    // Built before the save because both the reporting wrapper and the writing function use this
    // one object.
    WriterProgress progress(host, list.SegmentCount());
    return SaveReportingFailures(WithExtension(fileName, SaveFormatFor(SaveMode::Jwc).Extension),
        JwcSaveFailedText, host, progress,
        [&](ByteSink& sink) { WriteJwc(sink, list, scaleFactor, progress); });
}

} // namespace rastrel
