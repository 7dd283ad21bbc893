#include "export/text_writer.h"

#include "common/host.h"
#include "export/file_output.h"
#include "export/number_format.h"
#include "export/writer_progress.h"
#include "trace/segment_list.h"

#include <exception>
#include <string_view>

namespace rastrel {

namespace {

    // The product of two floats is exact in a double; rounding it once gives the single-precision
    // product of the coordinate and the scale factor.
    float Scaled(float coordinate, float scaleFactor)
    {
        return static_cast<float>(static_cast<double>(coordinate) * scaleFactor);
    }

    std::string_view SegmentLine(const Segment& segment, float scaleFactor, char* line)
    {
        char* end = AppendFixed(line, Scaled(segment.x1, scaleFactor));
        *end++ = ',';
        end = AppendFixed(end, Scaled(segment.y1, scaleFactor));
        *end++ = ',';
        end = AppendFixed(end, Scaled(segment.x2, scaleFactor));
        *end++ = ',';
        end = AppendFixed(end, Scaled(segment.y2, scaleFactor));
        *end++ = '\r';
        *end++ = '\n';
        return std::string_view(line, static_cast<std::size_t>(end - line));
    }

} // namespace

// Only a failing write is this writer's to report; anything the host throws (an interrupt of the
// command-line program) leaves the writer, and the file is not put in place.
int WriteCoordinateText(ByteSink& sink, const SegmentList& list, float scaleFactor, Host& host)
{
    int result = 0;
    WriterProgress progress(host, list.SegmentCount);
    char line[4 * FixedMaxChars + 5];
    for (std::int32_t i = 0; i < list.SegmentCount; ++i) {
        try {
            sink.Write(SegmentLine(list.Segments[i], scaleFactor, line));
        } catch (const std::exception&) {
            host.ShowMessage(SaveFailedText);
            result = 1;
            break;
        }
        progress.SegmentWritten();
    }
    progress.Finish();
    return result;
}

int SaveData1(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host)
{
    SafeFile file(WithExtension(fileName, ".txt"));
    const int result = WriteCoordinateText(file, list, scaleFactor, host);
    if (result == 0)
        file.Commit();
    return result;
}

} // namespace rastrel
