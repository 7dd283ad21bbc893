/*
 * Turns each segment into one line of text in a single stack buffer and passes it to the sink
 * before the next segment overwrites it. The save function supplies a SafeFile as that sink and
 * commits it only when the loop reports Written. A failed line therefore ends in a message and a
 * result, without a commit.
 */
#include "export/text_writer.h"

#include "common/host.h"
#include "export/file_output.h"
#include "export/number_format.h"
#include "export/save_formats.h"
#include "export/writer_progress.h"
#include "trace/segment_list.h"

#include <exception>
#include <string_view>

namespace rastrel {

namespace {

    // `line` needs room for 4 x 24 + 5 = 101 characters: four numbers, three commas, CR and LF.
    // The returned view points into it, without a terminating zero.
    std::string_view SegmentLine(const Segment& segment, float scaleFactor, char* line)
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
        return std::string_view(line, static_cast<std::size_t>(end - line));
    }

} // namespace

// Only a failing write is this writer's to report; anything the host throws (an interrupt of the
// command-line program) leaves the writer, and the file is not put in place.
WriterResult WriteCoordinateText(
    ByteSink& sink, const SegmentList& list, float scaleFactor, Host& host)
{
    WriterResult result = WriterResult::Written;
    WriterProgress progress(host, list.SegmentCount());
    char line[4 * FixedMaxChars + 5];
    for (std::int32_t i = 0; i < list.SegmentCount(); ++i) {
        // Formatting is inside the try as well, so running out of memory while formatting a huge
        // coordinate counts as a failed line.
        try {
            sink.Write(SegmentLine(list[i], scaleFactor, line));
        } catch (const std::exception&) {
            host.ShowMessage(SaveFailedText);
            result = WriterResult::Failed;
            break;
        }
        progress.SegmentWritten();
    }
    // Reached after a break too, so the progress display also closes at 20 on failure.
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
