#include "export/text_writer.h"

#include "common/host.h"
#include "export/file_output.h"
#include "export/number_format.h"
#include "export/ordered_records.h"
#include "export/save_formats.h"
#include "export/writer_progress.h"
#include "trace/segment_list.h"

#include <exception>
#include <string_view>

namespace rastrel {

namespace {

    // The longest line: four numbers, three commas, CR LF.
    constexpr std::size_t LineMaxChars = 4 * FixedMaxChars + 5;

    char* SegmentLine(const Segment& segment, float scaleFactor, char* line)
    {
        char* end = AppendFixed(line, ScaledCoordinate(segment.x1, scaleFactor));
        *end++ = ',';
        end = AppendFixed(end, ScaledCoordinate(segment.y1, scaleFactor));
        *end++ = ',';
        end = AppendFixed(end, ScaledCoordinate(segment.x2, scaleFactor));
        *end++ = ',';
        end = AppendFixed(end, ScaledCoordinate(segment.y2, scaleFactor));
        *end++ = '\r';
        *end++ = '\n';
        return end;
    }

    // A line that could not be made (no memory for the text of a huge number): it fails as a
    // line that cannot be written does.
    struct LineFailed { };

} // namespace

// Only a failing line is this writer's to report; anything the host throws (an interrupt of the
// command-line program) leaves the writer, and the file is not put in place.
WriterResult WriteCoordinateText(
    ByteSink& sink, const SegmentList& list, float scaleFactor, Host& host)
{
    WriterResult result = WriterResult::Written;
    WriterProgress progress(host, list.SegmentCount());
    auto failed = [&] {
        host.ShowMessage(SaveFailedText);
        result = WriterResult::Failed;
    };
    try {
        OrderedRecords(host.Pool, list.SegmentCount(), LineMaxChars)
            .Run(
                [&](std::int32_t i, char* line) {
                    try {
                        return SegmentLine(list[i], scaleFactor, line);
                    } catch (const std::exception&) {
                        throw LineFailed {};
                    }
                },
                [&](std::int32_t, std::string_view line) {
                    try {
                        sink.Write(line);
                    } catch (const std::exception&) {
                        failed();
                        return false;
                    }
                    progress.SegmentWritten();
                    return true;
                });
    } catch (const LineFailed&) {
        failed();
    }
    progress.Finish();
    return result;
}

WriterResult SaveData1(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host)
{
    SafeFile file(WithExtension(fileName, SaveFormatFor(SaveMode::Text).Extension));
    const WriterResult result = WriteCoordinateText(file, list, scaleFactor, host);
    if (result == WriterResult::Written)
        file.Commit();
    return result;
}

} // namespace rastrel
