#include "synthetic_drawing.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <png.h>
#include <random>
#include <stdexcept>
#include <tiffio.h>

namespace rastrel::bench {

Sheet SheetByName(const std::string& name)
{
    if (name == "A6")
        return { name, 413, 583, 100 };
    if (name == "A4")
        return { name, 2480, 3508, 300 };
    if (name == "A1")
        return { name, 13244, 9354, 400 };
    if (name == "A0")
        return { name, 19866, 28087, 600 };
    throw std::invalid_argument("unknown sheet " + name + " (A6, A4, A1, A0)");
}

BitCanvas::BitCanvas(std::int32_t width, std::int32_t height)
    : width_(width)
    , height_(height)
    , stride_((static_cast<std::size_t>(width) + 31) / 32 * 4)
    , bits_(stride_ * static_cast<std::size_t>(height))
{
}

void BitCanvas::Set(std::int32_t x, std::int32_t y)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        bits_[y * stride_ + (x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
}

void BitCanvas::FillRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    for (std::int32_t j = std::max(y, 0); j < std::min(y + h, height_); ++j)
        for (std::int32_t i = std::max(x, 0); i < std::min(x + w, width_); ++i)
            Set(i, j);
}

void BitCanvas::Line(
    std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int thickness)
{
    const std::int32_t dx = (x2 > x1) - (x2 < x1);
    const std::int32_t dy = (y2 > y1) - (y2 < y1);
    const std::int32_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (std::int32_t k = 0; k <= steps; ++k) {
        const std::int32_t x = x1 + k * dx;
        const std::int32_t y = y1 + k * dy;
        for (int t = 0; t < thickness; ++t) {
            if (dy == 0)
                Set(x, y + t);
            else
                Set(x + t, y);
        }
    }
}

namespace {

    // A glyph of three to five strokes inside a cell, some of them diagonal.
    void Glyph(BitCanvas& c, std::mt19937& rng, std::int32_t x, std::int32_t y, std::int32_t size)
    {
        std::uniform_int_distribution<int> strokes(3, 5), kind(0, 3), pos(0, 2);
        const std::int32_t step = size / 2;
        for (int s = strokes(rng); s > 0; --s) {
            const std::int32_t ax = x + pos(rng) * step / 2, ay = y + pos(rng) * step;
            switch (kind(rng)) {
            case 0:
                c.Line(ax, ay, ax + step, ay, 1);
                break;
            case 1:
                c.Line(ax, ay, ax, ay + step, 1);
                break;
            case 2:
                c.Line(ax, ay, ax + step / 2, ay + step / 2, 1);
                break;
            default:
                c.Line(ax, ay + step / 2, ax + step / 2, ay, 1);
                break;
            }
        }
    }

    void Text(BitCanvas& c, std::mt19937& rng, std::int32_t x, std::int32_t y, int chars,
        std::int32_t size)
    {
        for (int i = 0; i < chars; ++i)
            Glyph(c, rng, x + i * (size * 3 / 4), y, size);
    }

    void Hatch(BitCanvas& c, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
        std::int32_t gap)
    {
        // 45-degree lines falling to the right, clipped to the room.
        for (std::int32_t start = -h; start < w; start += gap) {
            const std::int32_t x0 = std::max(start, 0);
            const std::int32_t y0 = x0 - start;
            const std::int32_t len = std::min(w - x0, h - y0) - 1;
            if (len > 0)
                c.Line(x + x0, y + y0, x + x0 + len, y + y0 + len, 1);
        }
    }

} // namespace

BitCanvas DrawSheet(const Sheet& sheet, std::uint32_t seed)
{
    BitCanvas c(sheet.Width, sheet.Height);
    std::mt19937 rng(seed);
    // Sizes follow the resolution, so every sheet shows the same kind of drawing: rooms about
    // 25 mm across, text 2 to 3 mm high.
    const std::int32_t unit = std::max(2, sheet.Dpi / 75);
    const std::int32_t margin = unit * 5;
    const std::int32_t w = sheet.Width - 2 * margin, h = sheet.Height - 2 * margin;

    // Frame and title block.
    c.FillRect(margin, margin, w, 4);
    c.FillRect(margin, margin + h - 4, w, 4);
    c.FillRect(margin, margin, 4, h);
    c.FillRect(margin + w - 4, margin, 4, h);
    const std::int32_t titleH = h / 12, titleW = w / 3;
    const std::int32_t tx = margin + w - titleW, ty = margin + h - titleH;
    c.Line(tx, ty, tx + titleW, ty, 2);
    c.Line(tx, ty, tx, ty + titleH, 2);
    for (int row = 0; row < 3; ++row)
        Text(c, rng, tx + unit * 2, ty + unit * 2 + row * titleH / 3,
            std::max(1, titleW / (unit * 6)), unit * 4);

    // A plan of rooms: walls of one to four pixels, some rooms hatched, columns filled, labels.
    std::uniform_int_distribution<int> thick(1, 4), coin(0, 3);
    const std::int32_t planW = w - unit * 10, planH = h - titleH - unit * 10;
    const int cols = std::max(1, planW / sheet.Dpi), rows = std::max(1, planH / sheet.Dpi);
    const std::int32_t roomW = planW / cols, roomH = planH / rows;
    const std::int32_t px = margin + unit * 5, py = margin + unit * 5;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            const std::int32_t x = px + k * roomW, y = py + r * roomH;
            const int t = thick(rng);
            c.Line(x, y, x + roomW, y, t);
            c.Line(x, y, x, y + roomH, t);
            if (coin(rng) == 0)
                Hatch(c, x + t + 2, y + t + 2, roomW - 2 * t - 4, roomH - 2 * t - 4, unit * 3);
            if (coin(rng) == 1)
                c.FillRect(x + roomW / 2 - unit * 2, y + roomH / 2 - unit * 2, unit * 4, unit * 4);
            for (int line = 0; line < 3; ++line)
                Text(c, rng, x + unit * 3, y + unit * 3 + line * unit * 5, 8, unit * 3);
        }
    c.Line(px, py + rows * roomH, px + cols * roomW, py + rows * roomH, 3);
    c.Line(px + cols * roomW, py, px + cols * roomW, py + rows * roomH, 3);
    return c;
}

namespace {

    void Put16(std::ofstream& f, std::uint32_t v)
    {
        f.put(char(v & 0xFF)).put(char(v >> 8 & 0xFF));
    }
    void Put32(std::ofstream& f, std::uint32_t v)
    {
        Put16(f, v & 0xFFFF);
        Put16(f, v >> 16);
    }

    std::ofstream Open(const std::filesystem::path& path)
    {
        std::ofstream f(path, std::ios::binary);
        if (!f)
            throw std::runtime_error("cannot create " + path.string());
        return f;
    }

} // namespace

void WriteBitmap1(const BitCanvas& c, int dpi, const std::filesystem::path& path)
{
    std::ofstream f = Open(path);
    const std::uint32_t offset = 14 + 40 + 8;
    const std::uint32_t size = offset + static_cast<std::uint32_t>(c.Stride() * c.Height());
    f.write("BM", 2);
    Put32(f, size);
    Put32(f, 0);
    Put32(f, offset);
    Put32(f, 40);
    Put32(f, static_cast<std::uint32_t>(c.Width()));
    Put32(f, static_cast<std::uint32_t>(c.Height()));
    Put16(f, 1);
    Put16(f, 1);
    Put32(f, 0);
    Put32(f, static_cast<std::uint32_t>(c.Stride() * c.Height()));
    const auto pixelsPerMetre = static_cast<std::uint32_t>(dpi / 0.0254 + 0.5);
    Put32(f, pixelsPerMetre);
    Put32(f, pixelsPerMetre);
    Put32(f, 2);
    Put32(f, 2);
    Put32(f, 0x00FFFFFF);
    Put32(f, 0x00000000);
    for (std::int32_t y = c.Height() - 1; y >= 0; --y)
        f.write(reinterpret_cast<const char*>(c.Row(y)), static_cast<std::streamsize>(c.Stride()));
    if (!f.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void WritePbm(const BitCanvas& c, const std::filesystem::path& path)
{
    std::ofstream f = Open(path);
    f << "P4\n" << c.Width() << " " << c.Height() << "\n";
    const std::size_t rowBytes = (static_cast<std::size_t>(c.Width()) + 7) / 8;
    for (std::int32_t y = 0; y < c.Height(); ++y)
        f.write(reinterpret_cast<const char*>(c.Row(y)), static_cast<std::streamsize>(rowBytes));
    if (!f.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void WriteTiffG4(const BitCanvas& c, int dpi, const std::filesystem::path& path)
{
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
    if (!tif)
        throw std::runtime_error("cannot create " + path.string());
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(c.Width()));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(c.Height()));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(c.Height()));
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    std::vector<std::uint8_t> row(c.Stride());
    for (std::int32_t y = 0; y < c.Height(); ++y) {
        std::copy(c.Row(y), c.Row(y) + c.Stride(), row.begin());
        if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {

    // A grey PNG of `height` rows at `bitDepth`, row y taken from rowAt(y); a pHYs chunk when dpi
    // is above 0; `invertMono` for rows that keep 1 for black.
    template <typename RowAt>
    void WriteGreyPng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
        int bitDepth, int dpi, bool invertMono, RowAt rowAt)
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            std::fopen(path.c_str(), "wb"), std::fclose);
        if (!file)
            throw std::runtime_error("cannot create " + path.string());
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            throw std::runtime_error("cannot write " + path.string());
        }
        png_init_io(png, file.get());
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
            bitDepth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        if (dpi > 0) {
            const auto pixelsPerMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
            png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
        }
        png_write_info(png, info);
        if (invertMono)
            png_set_invert_mono(png);
        for (std::int32_t y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rowAt(y)));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    }

} // namespace

void WritePng1(const BitCanvas& c, int dpi, const std::filesystem::path& path)
{
    // The canvas has 1 for ink, a grey PNG 0 for black.
    WriteGreyPng(
        path, c.Width(), c.Height(), 1, dpi, true, [&c](std::int32_t y) { return c.Row(y); });
}

void WritePngGrey8(const std::vector<std::uint8_t>& grey, std::int32_t width, std::int32_t height,
    const std::filesystem::path& path)
{
    WriteGreyPng(path, width, height, 8, 0, false, [&](std::int32_t y) {
        return grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    });
}

} // namespace rastrel::bench
