// The preview picture of a conversion: the picture as read, its ink (exact black, as the trace
// sees it) in light grey on white, and every traced segment over it in red, scaled down so that
// its longer side is at most a given number of pixels.
#pragma once

#include "raster/ink_mask.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"
#include "trace/segment_list.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace rastrel {

class Drawing;

inline constexpr std::int32_t DefaultPreviewSize = 2000;
inline constexpr std::int32_t PreviewInk = 0xC8C8C8;
inline constexpr std::int32_t PreviewSegment = Red;
inline constexpr std::int32_t PreviewPaper = White;

// The pixels a segment covers, as the preview and the result window mark them: its ends rounded
// to whole pixels and, at each step along its longer axis, the pixel nearest the line. For a
// traced segment (horizontal, vertical or 45 degrees between whole pixels) these are exactly the
// pixels it was traced from; a merged or turned one at another angle gets a line one pixel thick.
// Rows count down from the top of a picture `height` pixels high.
class SegmentPixels {
public:
    SegmentPixels(const Segment& s, std::int32_t height);

    // The pixels are steps 0 to Steps(), from the first end to the second.
    std::int32_t Steps() const { return steps_; }
    std::int32_t Column(std::int32_t step) const;
    std::int32_t Row(std::int32_t step) const;

private:
    std::int32_t x1_, row1_, steps_;
    double dx_, dy_;
};

// The preview's shades, filled as a picture's rows arrive, in whatever order: a preview pixel (a
// cell) is ink when any exact-black pixel of the rows falls in it. Only the cells and one row of
// ink words are held, never the picture.
class PreviewCanvas final : public RowSink {
public:
    enum Shade : std::uint8_t { Paper, Ink, Line };
    // Below this many cells along the longer side a reduced canvas keeps every pixel.
    static constexpr std::int32_t ReducedFloor = 1024;

    // The longer side becomes at most `longestSide` cells (at least 1).
    explicit PreviewCanvas(std::int32_t longestSide);
    // The longer side becomes a quarter of the picture's (a cell per 4 × 4 pixels, 1/16 byte a
    // pixel), but at least ReducedFloor cells or the whole side.
    static PreviewCanvas Reduced();

    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override;

    // Whether a picture of some size has begun.
    bool Begun() const;
    // Marks every cell a segment covers (SegmentPixels) as Line. Stored y counts up from the
    // picture's foot.
    void MarkSegment(const Segment& s);
    // The cells at 24 bits: paper white, ink light grey, segments red.
    RasterImage Render() const;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t PictureWidth() const { return pictureWidth_; }
    std::int32_t PictureHeight() const { return pictureHeight_; }
    // Width() × Height() shades, row by row from the top.
    std::span<const std::uint8_t> Shades() const { return shades_; }
    // Gives the shades away (the canvas then holds none), so a viewer keeps them without a copy.
    std::vector<std::uint8_t> TakeShades() { return std::move(shades_); }

private:
    // The cell row that picture row y falls in.
    std::uint8_t* RowOf(std::int32_t y);

    std::int32_t longest_; // 0 for a reduced canvas
    std::int32_t pictureWidth_ = 0;
    std::int32_t pictureHeight_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::int32_t> columns_;
    std::vector<std::int32_t> rows_;
    std::vector<std::uint8_t> shades_;
    InkClassifier classifier_;
    std::vector<std::uint64_t> words_;
    bool begun_ = false;
};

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
