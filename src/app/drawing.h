// The state of one drawing session, owned by the main window or the command line: the segment
// list and its extents, the hand-over picture, the scale and save mode, the ready flag, and the
// two operations that change them: a conversion (ScanData) and a save (SaveData).
#pragma once

#include "common/outcome.h"
#include "export/save_formats.h"
#include "formats/picture_formats.h"
#include "trace/segment_list.h"

#include <cstdint>
#include <filesystem>
#include <functional>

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

    // What the command line adds to a conversion; the desktop program leaves both as they are.
    // Prepare is applied to the picture as read, before the cleanup or the trace (the command
    // line's threshold). With CleanupReadsEveryFormat the cleanup road reads a file that does not
    // begin with the bitmap signature through the picture formats and cleans it at 24 bits, as
    // the same picture saved as a 24-bit bitmap would be; bitmaps go on through its own reader.
    std::function<void(RasterImage&)> Prepare;
    bool CleanupReadsEveryFormat = false;

    SegmentList List;
    float ScaleFactor = 0;
    std::int32_t PassCount = 3; // cleanup iterations, 0 to 16
    bool DataReady = false;
    Picture Image6; // the loaded or cleaned picture until the trace takes it over

private:
    ConversionResult ScanData1(Host& host);
    // The cleanup road: the rows of the file go straight into the cleanup's planes.
    ConversionResult CleanFile(
        const std::filesystem::path& fileName, Host& host, InkMask& cleaned) const;
    // The cleanup road when Prepare needs the picture at its own depth first.
    ConversionResult CleanWithOptions(
        const std::filesystem::path& fileName, Host& host, RasterImage& cleaned) const;
};

} // namespace rastrel
