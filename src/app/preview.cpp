#include "app/preview.h"

#include "app/drawing.h"
#include "common/error.h"
#include "export/file_output.h"
#include "formats/bitmap_file.h"
#include "formats/encode_png.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <string_view>
#include <vector>

namespace rastrel {
namespace {

    enum Shade : std::uint8_t { Paper, Ink, Line };

    // Which preview column (or row) each picture column (or row) falls in.
    std::vector<std::int32_t> CellMap(std::int32_t from, std::int32_t to)
    {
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
        const std::int64_t scaled = (std::int64_t { side } * longest + longer / 2) / longer;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, longest));
    }

    class Canvas {
    public:
        Canvas(std::int32_t width, std::int32_t height, std::int32_t longest)
            : width_(ScaledSide(width, std::max(width, height), longest))
            , height_(ScaledSide(height, std::max(width, height), longest))
            , columns_(CellMap(width, width_))
            , rows_(CellMap(height, height_))
            , shades_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Paper)
        {
        }

        void MarkInk(const InkMask& mask)
        {
            for (std::int32_t y = 0; y < mask.Height(); ++y) {
                const std::uint64_t* words = mask.Row(y);
                std::uint8_t* row = RowOf(y);
                for (std::size_t w = 0; w < mask.WordsPerRow(); ++w) {
                    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
                        const auto x = static_cast<std::size_t>(64 * w)
                            + static_cast<std::size_t>(std::countr_zero(bits));
                        row[columns_[x]] = Ink;
                    }
                }
            }
        }

        // Marks every pixel the segment covers: its ends are whole pixels, and it runs
        // horizontally, vertically or at 45 degrees. `pictureHeight` turns stored y into rows.
        void MarkSegment(const Segment& s, std::int32_t pictureHeight)
        {
            const auto x1 = static_cast<std::int32_t>(std::lround(s.x1));
            const auto x2 = static_cast<std::int32_t>(std::lround(s.x2));
            const auto row1 = pictureHeight - static_cast<std::int32_t>(std::lround(s.y1));
            const auto row2 = pictureHeight - static_cast<std::int32_t>(std::lround(s.y2));
            const std::int32_t dx = (x2 > x1) - (x2 < x1);
            const std::int32_t dy = (row2 > row1) - (row2 < row1);
            const std::int32_t steps = std::max(std::abs(x2 - x1), std::abs(row2 - row1));
            const auto columns = static_cast<std::int32_t>(columns_.size());
            const auto rows = static_cast<std::int32_t>(rows_.size());
            for (std::int32_t i = 0; i <= steps; ++i) {
                const std::int32_t x = x1 + i * dx;
                const std::int32_t y = row1 + i * dy;
                if (x >= 0 && x < columns && y >= 0 && y < rows)
                    RowOf(y)[columns_[static_cast<std::size_t>(x)]] = Line;
            }
        }

        RasterImage Render() const
        {
            const std::size_t stride = RasterImage::StrideFor(width_, 24);
            std::vector<std::uint8_t> bytes(stride * static_cast<std::size_t>(height_), 0);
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

    private:
        // The preview row that picture row y falls in.
        std::uint8_t* RowOf(std::int32_t y)
        {
            return shades_.data()
                + static_cast<std::size_t>(rows_[static_cast<std::size_t>(y)]) * width_;
        }

        std::int32_t width_;
        std::int32_t height_;
        std::vector<std::int32_t> columns_;
        std::vector<std::int32_t> rows_;
        std::vector<std::uint8_t> shades_;
    };

    bool BeginsWithBitmapSignature(const std::filesystem::path& fileName)
    {
        std::ifstream file(fileName, std::ios::binary);
        char magic[2] = {};
        return file.read(magic, 2) && std::string_view(magic, 2) == "BM";
    }

    // The picture as the conversion read it, before any cleanup: the direct road reads by the
    // picture formats; the cleanup road by its own bitmap reader, or by the picture formats at
    // 24 bits for other files when the drawing lets it.
    RasterImage ReadAsConverted(const Drawing& drawing, const std::filesystem::path& input)
    {
        RasterImage picture;
        if (drawing.PassCount == 0
            || (drawing.CleanupReadsEveryFormat && !BeginsWithBitmapSignature(input))) {
            picture = AssignPicture(LoadPicture(input));
            if (drawing.PassCount != 0)
                picture.SetPixelFormat24();
        } else {
            LoadFromFile(picture, input);
        }
        picture.Decode();
        if (drawing.Prepare)
            drawing.Prepare(picture);
        return picture;
    }

} // namespace

RasterImage RenderPreview(
    const RasterImage& picture, const SegmentList& list, std::int32_t longestSide)
{
    if (longestSide < 1)
        throw Error("the preview needs at least 1 pixel");
    if (picture.Empty())
        throw Error("there is no picture to preview");
    Canvas canvas(picture.Width(), picture.Height(), longestSide);
    canvas.MarkInk(InkMask::FromRaster(picture));
    for (const Segment& s : list.Segments())
        canvas.MarkSegment(s, picture.Height());
    return canvas.Render();
}

void WritePreview(const Drawing& drawing, const std::filesystem::path& input,
    const std::filesystem::path& target, std::int32_t longestSide)
{
    // A preview folder beside the pictures must not overwrite a PNG input with its preview.
    std::error_code ec;
    if (std::filesystem::equivalent(input, target, ec))
        throw Error("the preview would replace the input picture");
    const std::vector<std::uint8_t> png
        = EncodePng(RenderPreview(ReadAsConverted(drawing, input), drawing.List, longestSide));
    SafeFile file(target);
    file.Write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    file.Commit();
}

} // namespace rastrel
