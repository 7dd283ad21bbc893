// The state of one drawing session, owned by the main window or the command line: the segment
// list and its extents, the hand-over picture, the scale and save mode, the ready flag, and the
// two operations that change them: a conversion (ScanData) and a save (SaveData).
#pragma once

#include "app/conversion_input.h"
#include "app/preview.h"
#include "common/outcome.h"
#include "export/save_formats.h"
#include "formats/picture.h"
#include "lines/straighten.h"
#include "trace/segment_list.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace rastrel {

class Host;
class InkMask;

inline constexpr const char* ConvertCaption = "読込中・・・と,同時に変換中・・・";
inline constexpr const char* NotReadableText = "ファイルが読み込めませんした。";
inline constexpr const char* SaveDoneText = "保存が終了しました。";

class Drawing {
public:
    // Converts one picture file into the segment list, inside the host's busy state (taken down
    // on every path). Completed, NoStorage, NotConvertible or Cancelled (also when the user
    // cancelled during the cleanup, before the trace). Errors that end the conversion (a file that
    // cannot be loaded) leave as Error after the busy state is down, with the list empty.
    // DataReady is 1 only after a conversion that completed without a cancel.
    [[nodiscard]] ConversionResult ScanData(const std::filesystem::path& fileName, Host& host);

    // Saves the list with the writer of `mode` inside the host's busy state (without Cancel).
    // Written: the completion message has been shown after the busy state went down. Failed: the
    // writer has shown its own message. Errors the writer lets through leave as Error after the
    // busy state is down, and no message of the save's own is shown.
    [[nodiscard]] WriterResult SaveData(
        const std::filesystem::path& fileName, SaveMode mode, Host& host);

    // What the command line and the desktop program's reading options add to a conversion.
    // Threshold makes the picture black and white as it is read, before the cleanup or the
    // trace. With CleanupReadsEveryFormat the cleanup road reads a file that does not begin with
    // the bitmap signature through the picture formats and cleans it at 24 bits, as the same
    // picture saved as a 24-bit bitmap would be; bitmaps go on through its own reader.
    InkThreshold Threshold;
    bool CleanupReadsEveryFormat = false;
    // The level the last conversion chose with ThresholdMode::Auto; nothing otherwise.
    std::optional<int> ChosenThreshold;

    // How this drawing reads a picture: its iterations, formats and threshold.
    ReadingChoice Reading() const { return { PassCount, CleanupReadsEveryFormat, Threshold }; }

    // With KeepOverview each conversion also reduces the picture's ink as it is read (after the
    // threshold, before the cleanup) into Overview, for a view of the result; without it, and
    // when nothing was read, Overview is empty.
    bool KeepOverview = false;
    std::unique_ptr<PreviewCanvas> Overview;

    // The optional steps after the trace, off unless asked for (the desktop program's reading
    // options "MergeLines" and "Deskew"): MergeLines puts the pieces of each straight line
    // together into one segment, within MergeTolerance pixels of it; Deskew measures the scan's
    // skew and turns the segments back. What the last conversion did is in Straightening;
    // StraighteningNote (app/straightening_note.h) words it.
    bool MergeLines = false;
    float MergeTolerance = DefaultMergeTolerance;
    bool Deskew = false;
    StraightenReport Straightening;

    SegmentList List;
    float ScaleFactor = 0;
    std::int32_t PassCount = 3; // cleanup iterations, 0 to 16
    bool DataReady = false;
    Picture Image6; // the loaded or cleaned picture until the trace takes it over

private:
    ConversionResult ScanData1(Host& host);
    // Reads the file into Image6: straight into the trace's ink, or through the cleanup's
    // planes, which the cleanup iterations then thin.
    ConversionResult Load(const std::filesystem::path& fileName, Host& host);
    // The optional steps, on a trace that completed.
    ConversionResult Straighten(ConversionResult traced, const Host& host);
};

} // namespace rastrel
