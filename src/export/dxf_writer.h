// The DXF Release 12 format: a header with the drawing extents and limits, a table of two line
// types, an empty block section and one LINE entity per segment, every line ending in CR LF and the
// non-ASCII text in Shift-JIS. Coordinates come in pixels and go out in drawing units (millimetres
// at full size): the header values with up to 15 significant digits, the entity values with four
// decimals.
#pragma once

#include "common/outcome.h"

#include <filesystem>

namespace rastrel {

class ByteSink;
class Host;
class SegmentList;
class WriterProgress;

inline constexpr const char* DxfSaveFailedText = "保存できませんでした。";

// Writes the whole file into `sink`: the 94 header lines, the 16 lines of each segment, each
// followed by its progress step, and the 4 closing lines. One Write for the header, one per
// segment, one for the closing lines. A failing Write throws its Error out of here, leaving the
// rest unwritten; the closing Progress1(20) is left to the caller.
void WriteDxf(ByteSink& sink, const SegmentList& list, float scaleFactor, WriterProgress& progress);

// Saves the list under `fileName` with its extension replaced by ".dxf" and returns Written. When
// the file cannot be created or written, the host shows DxfSaveFailedText and the result is Failed,
// with no closing progress step; the previous file of that name is left as it was. Failing to put
// the complete file in place is thrown as Error and not reported here.
WriterResult SaveData2(
    const std::filesystem::path& fileName, const SegmentList& list, float scaleFactor, Host& host);

} // namespace rastrel
