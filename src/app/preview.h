// The preview picture of a conversion: the picture as read, its ink (exact black, as the trace
// sees it) in light grey on white, and every traced segment over it in red, scaled down so that
// its longer side is at most a given number of pixels.
#pragma once

#include "raster/raster_image.h"
#include "trace/segment_list.h"

#include <cstdint>
#include <filesystem>

namespace rastrel {

class Drawing;

inline constexpr std::int32_t DefaultPreviewSize = 2000;
inline constexpr std::int32_t PreviewInk = 0xC8C8C8;
inline constexpr std::int32_t PreviewSegment = Red;
inline constexpr std::int32_t PreviewPaper = White;

// The preview of `list`, traced from `picture`, at 24 bits. When the longer side of the picture
// is at most `longestSide` the preview has the picture's size and a pixel is red exactly where
// a segment covers it, grey where it is ink no segment covers, white elsewhere. Otherwise the
// longer side becomes `longestSide` and the shorter one keeps the aspect (at least 1); a preview
// pixel is red if any segment pixel falls in it, else grey if any ink pixel does, so thin lines
// stay visible. `longestSide` at least 1.
RasterImage RenderPreview(
    const RasterImage& picture, const SegmentList& list, std::int32_t longestSide);

// Reads `input` again as the conversion of `drawing` read it (the same road and threshold,
// before any cleanup) straight into the scaled-down preview, so that the picture is never held
// whole, renders the preview of drawing.List and writes it as PNG to `target` through the safe
// output: a failed write leaves no file. Throws Error with the reader's or the file-error texts,
// and for a target that is the input file itself.
void WritePreview(const Drawing& drawing, const std::filesystem::path& input,
    const std::filesystem::path& target, std::int32_t longestSide);

} // namespace rastrel
