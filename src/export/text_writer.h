// The coordinate text format: one line per segment with its two end points multiplied by the scale
// factor, "x1,y1,x2,y2" in four-decimal numbers, every line ending in CR LF, nothing else in the
// file. Coordinates come in pixels and go out in drawing units (millimetres at full size).
#pragma once

#include "common/outcome.h"

#include <filesystem>

namespace rastrel {

class ByteSink;
class Host;
class SegmentList;

inline constexpr const char* SaveFailedText = "保存できませんでした。";

// Writes the lines of every segment into `sink`, one Write per line, with the writer progress
// steps and a closing Progress1(20). A line that cannot be written ends the loop: the host shows
// SaveFailedText, no further line is attempted, and the result is Failed; otherwise Written.
WriterResult WriteCoordinateText(
    ByteSink& sink, const SegmentList& list, float scaleFactor, Host& host);

// Saves the list under `fileName` with its extension replaced by ".txt". The file appears only
// complete: after a failed line (Failed) the previous file of that name is left as it was.
// Failing to create or to complete the file is thrown as Error and not reported here.
WriterResult SaveData1(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host);

} // namespace rastrel
