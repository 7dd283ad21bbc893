/*
 * Draws a traced picture as a scaled-down image with its segments on top. A picture's rows arrive
 * through Begin and Row, which reduce them to one shade per preview cell. Once the rows are in,
 * MarkSegment overwrites the cells each segment covers, and Render turns the shades into a 24-bit
 * raster. RenderPreview feeds the canvas from a raster in memory, while WritePreview reads the
 * input file again and writes a PNG. Begin must come before the other steps, because the maps,
 * shades and row buffer they share get their sizes there.
 */
#include "app/preview.h"

#include "app/conversion_input.h"
#include "app/drawing.h"
#include "common/error.h"
#include "export/file_output.h"
#include "formats/encode_png.h"
#include "formats/picture.h"
#include "raster/ink_mask.h"
#include "raster/pixel_bits.h"
#include "raster/row_sink.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <vector>

namespace rastrel {
namespace {

    // Which preview column (or row) each picture column (or row) falls in.
    std::vector<std::int32_t> CellMap(std::int32_t from, std::int32_t to)
    {
        // A side of 0 gives an empty map and never reaches the division. The product is taken in
        // 64 bits, as two large sides would overflow 32. With 5000 columns going into 1250, column
        // 7 lands in 7 * 1250 / 5000 = 1.
        std::vector<std::int32_t> map(static_cast<std::size_t>(from));
        for (std::int32_t i = 0; i < from; ++i)
            map[static_cast<std::size_t>(i)]
                = static_cast<std::int32_t>(std::int64_t { i } * to / from);
        return map;
    }

    // The preview's side for a picture side, the longer side becoming `longest`.
    std::int32_t ScaledSide(std::int32_t side, std::int32_t longer, std::int32_t longest)
    {
        if (longer <= longest)
            return side;
        // Adding half the divisor rounds to nearest. For a 5000 by 1 picture and a longest side of
        // 1000, the short side gives (1000 + 2500) / 5000 = 0, which the clamp lifts to 1 so that
        // the preview keeps a row.
        const std::int64_t scaled = (std::int64_t { side } * longest + longer / 2) / longer;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, longest));
    }

    // Segments go on after the last row, since a later ink pixel would turn a Line cell back into
    // Ink.
    RasterImage Rendered(PreviewCanvas& canvas, const SegmentList& list)
    {
        if (!canvas.Begun())
            throw Error("there is no picture to preview");
        for (const Segment& s : list.Segments())
            canvas.MarkSegment(s);
        return canvas.Render();
    }

} // namespace

PreviewCanvas::PreviewCanvas(std::int32_t longestSide)
    : longest_(longestSide)
{
}

// The 0 stands for a side not known yet; Begin works it out once the picture's size arrives.
PreviewCanvas PreviewCanvas::Reduced() { return PreviewCanvas(0); }

void PreviewCanvas::Begin(const RowFormat& format)
{
    pictureWidth_ = format.Width;
    pictureHeight_ = format.Height;
    const std::int32_t longer = std::max(format.Width, format.Height);
    // Reduced: a quarter of the longer side, so a cell stands for 16 pixels or fewer, but never
    // fewer than ReducedFloor cells along it, so a small picture stays sharp.
    const std::int32_t longest = longest_ > 0 ? longest_ : std::max(ReducedFloor, (longer + 3) / 4);
    width_ = ScaledSide(format.Width, longer, longest);
    height_ = ScaledSide(format.Height, longer, longest);
    columns_ = CellMap(format.Width, width_);
    rows_ = CellMap(format.Height, height_);
    // Starting from Paper lets Row write ink cells alone, and drops whatever an earlier picture
    // left.
    shades_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Paper);
    classifier_ = InkClassifier(format);
    words_.assign(WordsFor(format.Width), 0);
    begun_ = true;
}

void PreviewCanvas::Row(std::int32_t y, const std::uint8_t* pixels)
{
    // A picture of no width has no cells to fill.
    if (columns_.empty())
        return;
    classifier_.Classify(pixels, words_.data());
    std::uint8_t* row = RowOf(y);
    for (std::size_t w = 0; w < words_.size(); ++w) {
        // Each pass clears the lowest set bit, so the loop runs once per ink pixel and skips white
        // ones. Bit 5 of word 1 is column 64 + 5 = 69.
        for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
            const auto x = static_cast<std::size_t>(64 * w)
                + static_cast<std::size_t>(std::countr_zero(bits));
            row[columns_[x]] = Ink;
        }
    }
}

// A picture with a side of 0 counts as not begun, even after Begin has run.
bool PreviewCanvas::Begun() const { return begun_ && width_ > 0 && height_ > 0; }

SegmentPixels::SegmentPixels(const Segment& s, std::int32_t height)
    : x1_(static_cast<std::int32_t>(std::lround(s.x1)))
    , row1_(height - static_cast<std::int32_t>(std::lround(s.y1)))
{
    // Stored y counts up from the foot, so y = height is row 0 and y = 1 is the last row. In a
    // picture 10 high, (2, 3) to (6, 5) starts at row 7, ends at row 5 and takes 4 steps, with dx
    // 1 and dy -0.5.
    const auto x2 = static_cast<std::int32_t>(std::lround(s.x2));
    const auto row2 = height - static_cast<std::int32_t>(std::lround(s.y2));
    steps_ = std::max(std::abs(x2 - x1_), std::abs(row2 - row1_));
    // A segment whose ends round to the same pixel has 0 steps; the test avoids dividing by it,
    // and the segment still covers that one pixel.
    dx_ = steps_ > 0 ? double(x2 - x1_) / steps_ : 0;
    dy_ = steps_ > 0 ? double(row2 - row1_) / steps_ : 0;
}

std::int32_t SegmentPixels::Column(std::int32_t step) const
{
    return x1_ + static_cast<std::int32_t>(std::lround(step * dx_));
}

std::int32_t SegmentPixels::Row(std::int32_t step) const
{
    // lround takes halves away from zero, so a dy of -0.5 from row 7 gives rows 7, 6, 6, 5, 5.
    return row1_ + static_cast<std::int32_t>(std::lround(step * dy_));
}

void PreviewCanvas::MarkSegment(const Segment& s)
{
    const SegmentPixels pixels(s, pictureHeight_);
    const auto columns = static_cast<std::int32_t>(columns_.size());
    const auto rows = static_cast<std::int32_t>(rows_.size());
    for (std::int32_t i = 0; i <= pixels.Steps(); ++i) {
        const std::int32_t x = pixels.Column(i);
        const std::int32_t y = pixels.Row(i);
        // Pixels outside the picture are dropped one by one, so a segment that runs over the edge
        // keeps its inner part. RowOf does no check of its own.
        if (x >= 0 && x < columns && y >= 0 && y < rows)
            RowOf(y)[columns_[static_cast<std::size_t>(x)]] = Line;
    }
}

RasterImage PreviewCanvas::Render() const
{
    const std::size_t stride = RasterImage::StrideFor(width_, 24);
    std::vector<std::uint8_t> bytes(stride * static_cast<std::size_t>(height_), 0);
    // Indexed by shade, so the order must follow the Shade enum: Paper, Ink, Line.
    const std::int32_t colours[] = { PreviewPaper, PreviewInk, PreviewSegment };
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* shades = shades_.data() + static_cast<std::size_t>(y) * width_;
        std::uint8_t* out = bytes.data() + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < width_; ++x, out += 3) {
            const std::int32_t colour = colours[shades[x]];
            out[0] = static_cast<std::uint8_t>(colour >> 16); // blue
            out[1] = static_cast<std::uint8_t>(colour >> 8);
            out[2] = static_cast<std::uint8_t>(colour);
        }
    }
    return RasterImage::FromRows(width_, height_, 24, std::move(bytes));
}

std::uint8_t* PreviewCanvas::RowOf(std::int32_t y)
{
    // y is a picture row and must lie within the picture; several rows can share one cell row.
    return shades_.data() + static_cast<std::size_t>(rows_[static_cast<std::size_t>(y)]) * width_;
}

RasterImage RenderPreview(
    const RasterImage& picture, const SegmentList& list, std::int32_t longestSide)
{
    if (longestSide < 1)
        throw Error("the preview needs at least 1 pixel");
    PreviewCanvas canvas(longestSide);
    // An empty picture never begins the canvas, and Rendered then throws.
    if (!picture.Empty())
        SendRows(picture, canvas);
    return Rendered(canvas, list);
}

void WritePreview(const Drawing& drawing, const std::filesystem::path& input,
    const std::filesystem::path& target, std::int32_t longestSide)
{
    if (longestSide < 1)
        throw Error("the preview needs at least 1 pixel");
    // A preview folder beside the pictures must not overwrite a PNG input with its preview.
    std::error_code ec;
    // With an error code the call does not throw when the target does not exist yet; it returns
    // false and the preview goes ahead.
    if (std::filesystem::equivalent(input, target, ec))
        throw Error("the preview would replace the input picture");
    // The picture as the conversion read it, before any cleanup; the level the conversion
    // chose is taken again instead of counting the picture once more.
    ReadingChoice choice = drawing.Reading();
    if (drawing.ChosenThreshold)
        choice.Threshold = { ThresholdMode::Level, *drawing.ChosenThreshold };
    PreviewCanvas canvas(longestSide);
    const InputRead read = ReadInput(choice, input, canvas, ReadingFor::Preview);
    if (read.Loaded.Missing == MissingRows::NotARaster)
        static_cast<void>(AssignPicture(Picture::WithoutPixels(read.Loaded.Kind)));
    // Rendering and encoding finish before the target is opened, so an error in either leaves it
    // untouched.
    const std::vector<std::uint8_t> png = EncodePng(Rendered(canvas, drawing.List));
    SafeFile file(target);
    file.Write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    file.Commit();
}

} // namespace rastrel
