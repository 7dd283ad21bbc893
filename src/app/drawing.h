// The state of one drawing session, owned by the main window or the command line: the segment
// list and its extents, the hand-over picture, the scale and save mode, the ready flag, and the
// two operations that change them: a conversion (ScanData) and a save (SaveData).
#pragma once

#include "raster/picture_formats.h"
#include "raster/raster_image.h"
#include "trace/segment_list.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace rastrel {

class Host;

enum class SaveMode : std::int32_t { Text = 1, Dxf = 2, Jwc = 3 };

// Conversion hand-over results.
inline constexpr int ConversionCompleted = 0;
inline constexpr int ConversionNoStorage = 1;
inline constexpr int ConversionNotConvertible = 3;
inline constexpr int ConversionCancelled = 5;

inline constexpr const char* ConvertCaption = "読込中・・・と,同時に変換中・・・";
inline constexpr const char* NotReadableText = "ファイルが読み込めませんした。";
inline constexpr const char* SaveDoneText = "保存が終了しました。";

class Drawing {
public:
    // Converts one picture file into the segment list. Errors that end the conversion (a file
    // that cannot be loaded) leave as Error after the busy state is down; DataReady is 1 only
    // after a conversion that completed without a cancel.
    void ScanData(const std::filesystem::path& fileName, Host& host);

    // Saves the list with the writer of `mode` (any other value acts as coordinate text). The
    // writer's own failures are reported through the host; errors it lets through leave as Error.
    void SaveData(const std::filesystem::path& fileName, std::int32_t mode, Host& host);

    SegmentList List;
    float ScaleFactor = 0;
    std::int32_t PassCount = 3; // cleanup iterations, 0 to 16
    bool DataReady = false;
    Picture Image6; // the loaded or cleaned picture until the trace takes it over

private:
    int ScanData1(Host& host);
    // The writer of `mode` alone, without the busy state: 0 written, 1 failed and reported.
    int SaveWith(const std::filesystem::path& fileName, std::int32_t mode, Host& host) const;
};

// The caption of the progress display of a save: the name passed in (after the last "\", "/"
// or ":"), "を", and the format's text.
std::string SaveCaption(const std::filesystem::path& fileName, std::int32_t mode);

} // namespace rastrel
