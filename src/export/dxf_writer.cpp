/*
 * Writes a segment list as DXF text: Header builds everything up to the open ENTITIES section,
 * each segment becomes one LINE record, and Closing ends the section and the file. One callback
 * formats a record into a buffer of bounded size, and another passes it to the sink and advances
 * the progress. SaveData2 wraps this in the reporting save, with one WriterProgress serving both
 * the records and the save.
 */
#include "export/dxf_writer.h"

#include "common/error.h"
#include "common/extended.h"
#include "common/host.h"
#include "export/file_output.h"
#include "export/number_format.h"
#include "export/ordered_records.h"
#include "export/reported_save.h"
#include "export/save_formats.h"
#include "export/writer_progress.h"
#include "trace/segment_list.h"

#include <cstring>
#include <string>
#include <string_view>

namespace rastrel {

namespace {

    // The two line-type descriptions in Shift-JIS, whatever the encoding of this source file.
    constexpr std::string_view SolidLineText = "\x8E\xC0\x90\xFC"; // 実線
    constexpr std::string_view DottedLineText = "\x93\x5F\x90\xFC"; // 点線

    // Everything of a LINE entity up to its first coordinate, the same for every segment.
    constexpr std::string_view LineStart = "  0\r\nLINE\r\n"
                                           "  8\r\nRastrelTamLow\r\n"
                                           "  6\r\nCONTINUOUS\r\n"
                                           " 62\r\n  1\r\n"
                                           " 10\r\n   ";
    // The line end after a coordinate, the next group code and the indent of its value.
    constexpr std::size_t CodeLength = 10;
    constexpr char Y1Code[] = "\r\n 20\r\n   ";
    constexpr char X2Code[] = "\r\n 11\r\n   ";
    constexpr char Y2Code[] = "\r\n 21\r\n   ";
    // The extra 1 is the terminating zero, which AppendCoordinate does not copy; 2 + 3 + 2 + 3
    // characters make up the 10.
    static_assert(sizeof Y1Code == CodeLength + 1 && sizeof X2Code == CodeLength + 1
        && sizeof Y2Code == CodeLength + 1);

    constexpr std::string_view Closing = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

    std::string HeaderValue(float extent, float scaleFactor)
    {
        // Widening before the multiplication keeps the product exact: two 24-bit float mantissas
        // need at most 48 of the 64 bits, so nothing is rounded before FormatGeneral.
        return "     " + FormatGeneral(static_cast<Extended>(extent) * scaleFactor);
    }

    std::string Header(const SegmentList& list, float scaleFactor)
    {
        const std::string maxX = HeaderValue(list.MaxX(), scaleFactor);
        const std::string maxY = HeaderValue(list.MaxY(), scaleFactor);
        const std::string minX = HeaderValue(list.MinX(), scaleFactor);
        const std::string minY = HeaderValue(list.MinY(), scaleFactor);

        std::string text;
        text.reserve(800);
        // DXF is a run of group codes and values, each on its own line; the 47 pairs below make
        // the 94 header lines.
        const auto pair = [&text](std::string_view code, std::string_view value) {
            text.append(code).append("\r\n").append(value).append("\r\n");
        };
        pair("  0", "SECTION");
        pair("  2", "HEADER");
        pair("  9", "$ACADVER");
        pair("  1", "AC1009");
        pair("  9", "$DWGCODEPAGE");
        pair("  3", "DOS_932");
        pair("  9", "$EXTMAX");
        pair(" 10", maxX);
        pair(" 20", maxY);
        pair("  9", "$EXTMIN");
        pair(" 10", minX);
        pair(" 20", minY);
        pair("  9", "$LIMMAX");
        pair(" 10", maxX);
        pair(" 20", maxY);
        pair("  9", "$LIMMIN");
        pair(" 10", minX);
        pair(" 20", minY);
        pair("  0", "ENDSEC");

        pair("  0", "SECTION");
        pair("  2", "TABLES");
        pair("  0", "TABLE");
        pair("  2", "LTYPE");
        // Counts the two LTYPE entries below, so it has to change with them.
        pair(" 70", "     2");
        pair("  0", "LTYPE");
        pair("  2", "CONTINUOUS");
        pair(" 70", "    64");
        pair("  3", SolidLineText);
        pair(" 72", "    65");
        pair(" 73", "     0");
        pair(" 40", "0.0");
        pair("  0", "LTYPE");
        pair("  2", "SCANDOT");
        pair(" 70", "    64");
        pair("  3", DottedLineText);
        pair(" 72", "    65");
        // Two pattern elements follow: a dash of 3 and, being negative, a gap of 3, which add up
        // to the pattern length 6.0.
        pair(" 73", "     2");
        pair(" 40", "6.0");
        pair(" 49", "3");
        pair(" 49", "-3");
        pair("  0", "ENDTAB");
        pair("  0", "ENDSEC");

        pair("  0", "SECTION");
        pair("  2", "BLOCKS");
        pair("  0", "ENDSEC");

        // ENTITIES stays open here: the LINE records come next, and Closing supplies its ENDSEC.
        pair("  0", "SECTION");
        pair("  2", "ENTITIES");
        return text;
    }

    // Ends the previous value's line, adds the next group code and value, and returns the new end
    // for the following call. The array parameter rejects a code of another length at compile
    // time.
    char* AppendCoordinate(char* out, const char (&code)[CodeLength + 1], float value)
    {
        std::memcpy(out, code, CodeLength);
        return AppendFixed(out + CodeLength, value);
    }

} // namespace

void WriteDxf(ByteSink& sink, const SegmentList& list, float scaleFactor, WriterProgress& progress)
{
    sink.Write(Header(list, scaleFactor));

    // Upper bound of one record: the start of 66 characters, three codes of 10 and the final CR LF
    // make 98, plus four coordinates of at most FixedMaxChars. The formatting callback writes
    // without checking the room left, so a new field must be counted here too.
    constexpr std::size_t EntityMaxChars
        = LineStart.size() + 4 * FixedMaxChars + 3 * CodeLength + 2;
    OrderedRecords(progress.Pool(), list.SegmentCount(), EntityMaxChars)
        .Run(
            [&](std::int32_t i, char* entity) {
                // Reads only the shared list and scale and writes only its own buffer, so no
                // record depends on another having been formatted.
                const Segment& segment = list[i];
                std::memcpy(entity, LineStart.data(), LineStart.size());
                char* end = AppendFixed(
                    entity + LineStart.size(), ScaledCoordinate(segment.x1, scaleFactor));
                end = AppendCoordinate(end, Y1Code, ScaledCoordinate(segment.y1, scaleFactor));
                end = AppendCoordinate(end, X2Code, ScaledCoordinate(segment.x2, scaleFactor));
                end = AppendCoordinate(end, Y2Code, ScaledCoordinate(segment.y2, scaleFactor));
                *end++ = '\r';
                *end++ = '\n';
                return end;
            },
            [&](std::int32_t, std::string_view entity) {
                // When Write throws, the progress step is skipped, so only segments the sink has
                // accepted are counted.
                sink.Write(entity);
                progress.SegmentWritten();
                return true;
            });

    sink.Write(Closing);
}

WriterResult SaveData2(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host)
{
    WriterProgress progress(host, list.SegmentCount());
    return SaveReportingFailures(WithExtension(fileName, SaveFormatFor(SaveMode::Dxf).Extension),
        DxfSaveFailedText, host, progress,
        [&](ByteSink& sink) { WriteDxf(sink, list, scaleFactor, progress); });
}

} // namespace rastrel
