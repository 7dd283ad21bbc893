// Synthetic line drawings for benchmarks and the sample: a frame and title block, walls of one to
// four pixels, 45-degree hatching, filled columns and text-like strokes, drawn at 1 bit per pixel
// (top-down rows, leftmost pixel in the top bit, rows padded to 4 bytes as in a bitmap file), and
// written in the picture layouts drawing programs and scanners write, row by row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rastrel::bench {

struct Sheet {
    std::string Name;
    std::int32_t Width;
    std::int32_t Height;
    int Dpi;
};

// A4 at 300 dpi, A1 at 400 dpi, A0 at 600 dpi; "A6" at 100 dpi is the README sample.
Sheet SheetByName(const std::string& name);

class BitCanvas {
public:
    BitCanvas(std::int32_t width, std::int32_t height);

    void Set(std::int32_t x, std::int32_t y);
    void FillRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    // A line of the given thickness between two points on a row, a column or a 45-degree line.
    void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int thickness);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t Stride() const { return stride_; }
    const std::uint8_t* Row(std::int32_t y) const { return bits_.data() + y * stride_; }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::size_t stride_;
    std::vector<std::uint8_t> bits_;
};

// The same drawing for the same sheet and seed, every time.
BitCanvas DrawSheet(const Sheet& sheet, std::uint32_t seed = 1);

// A 1-bit Windows bitmap: palette index 0 white, 1 black, bottom-up rows.
void WriteBitmap1(const BitCanvas& canvas, int dpi, const std::filesystem::path& path);
// A raw Netpbm bitmap (P4): 1 is black.
void WritePbm(const BitCanvas& canvas, const std::filesystem::path& path);
// A bilevel TIFF, CCITT Group 4, 0 white, one strip.
void WriteTiffG4(const BitCanvas& canvas, int dpi, const std::filesystem::path& path);
// A 1-bit grey PNG (0 black).
void WritePng1(const BitCanvas& canvas, int dpi, const std::filesystem::path& path);
// An 8-bit grey PNG of `grey`, `width` bytes a row from the top, no resolution.
void WritePngGrey8(const std::vector<std::uint8_t>& grey, std::int32_t width, std::int32_t height,
    const std::filesystem::path& path);

// The layouts a sheet can be written in. The grey and colour ones hold only ink (0, or 0,0,0) and
// paper (255, or 255,255,255), so every layout of a sheet has the same drawing.
enum class Layout {
    Bmp1, // 1-bit Windows bitmap (WriteBitmap1)
    Bmp8, // 8-bit Windows bitmap, a 256-entry grey palette (index = grey level)
    Bmp24, // 24-bit Windows bitmap, BI_RGB
    Bmp32, // 32-bit Windows bitmap, BI_RGB with the 40-byte header, the fourth byte 0
    Pgm, // binary Netpbm greymap (P5), maxval 255
    Pbm, // binary Netpbm bitmap (P4)
    TiffG4, // bilevel TIFF, CCITT Group 4 (WriteTiffG4)
    TiffGrey, // 8-bit grey TIFF, LZW, strips of TiffRowsPerStrip rows
    TiffRgb, // RGB TIFF, 8 bits a sample, LZW, strips of TiffRowsPerStrip rows
    Png1, // 1-bit grey PNG (WritePng1)
    PngGrey, // 8-bit grey PNG
    PngRgb, // 8-bit RGB PNG
};

inline constexpr std::uint32_t TiffRowsPerStrip = 8;

// Every layout, in the order above.
std::vector<Layout> AllLayouts();
// The name of a layout as make_drawing --layout and the benchmarks spell it ("bmp24",
// "tiff-rgb", ...), and the file extension it is written with (".bmp", ".tif", ...).
std::string LayoutName(Layout layout);
std::string LayoutExtension(Layout layout);
// The layout of a name; throws std::invalid_argument naming the known ones.
Layout LayoutByName(const std::string& name);

// Writes the canvas in a layout, one row at a time, so that memory stays at the canvas and a few
// rows whatever the file's size; resolution `dpi` where the layout records one (not Netpbm).
// Throws std::runtime_error when the file cannot be written or the layout cannot hold the sheet
// (a Windows bitmap of 4 GB or more).
void WriteLayout(
    const BitCanvas& canvas, int dpi, Layout layout, const std::filesystem::path& path);

} // namespace rastrel::bench
