/*
 * Draws a repeatable floor plan on a 1-bit canvas and saves that canvas as BMP, PGM, PBM, TIFF or
 * PNG. DrawSheet turns a sheet size and a seed into a BitCanvas; WriteLayout then picks the writer
 * for a layout, and from there on the canvas is only read. The 1-bit writers hand over the packed
 * canvas rows, telling the format which bit value is black where it needs to know, while the wider
 * ones expand one row at a time through ExpandRow. One table ties the layouts to their names and
 * extensions. A write that fails throws and can leave a partial file behind.
 */
#include "synthetic_drawing.h"

#include <algorithm>
#include <cstdio>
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

// The initialisers rely on the members being declared in this order, since bits_ is sized from
// stride_. A row is rounded up to whole 32-bit words: 413 pixels give (413 + 31) / 32 = 13 words,
// 52 bytes. The vector starts zeroed, which is blank paper.
BitCanvas::BitCanvas(std::int32_t width, std::int32_t height)
    : width_(width)
    , height_(height)
    , stride_((static_cast<std::size_t>(width) + 31) / 32 * 4)
    , bits_(stride_ * static_cast<std::size_t>(height))
{
}

// Points outside the canvas are dropped, so drawing code may run over the edges; Row() makes no
// such check. For x = 10 the byte is 10 >> 3 = 1 and the mask 0x80 >> 2 = 0x20, the third pixel
// from the left in that byte.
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
    // Both axes move by -1, 0 or 1 a step, so other slopes miss their end point: (0,0) to (5,2)
    // would take 5 steps and end at (5,5). Both ends are drawn, so 4 steps make 5 pixels.
    const std::int32_t dx = (x2 > x1) - (x2 < x1);
    const std::int32_t dy = (y2 > y1) - (y2 < y1);
    const std::int32_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (std::int32_t k = 0; k <= steps; ++k) {
        const std::int32_t x = x1 + k * dx;
        const std::int32_t y = y1 + k * dy;
        // Thickness grows to one side of the path only: down for a horizontal line, right for the
        // others. Callers that draw inside a wall must therefore offset by its thickness.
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
            // Strokes start on a 3 by 3 grid, half a step apart across and a full step apart down.
            // With size 12 the step is 6, so ax is x + 0, 3 or 6 and ay is y + 0, 6 or 12; strokes
            // then reach at most 12 pixels across and 18 down.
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
        // Glyphs start three quarters of the size apart, every 9 pixels at size 12, so a long
        // horizontal stroke can run into the next glyph.
        for (int i = 0; i < chars; ++i)
            Glyph(c, rng, x + i * (size * 3 / 4), y, size);
    }

    void Hatch(BitCanvas& c, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
        std::int32_t gap)
    {
        // 45-degree lines falling to the right, clipped to the room.
        for (std::int32_t start = -h; start < w; start += gap) {
            // A negative start belongs to a line that enters through the left side. In a 100 by 60
            // room, start = -20 gives x0 = 0, y0 = 20 and len = min(100, 40) - 1 = 39: a line from
            // (0,20) to (39,59), the last row inside. The gap must be above 0 or the loop would
            // not end.
            const std::int32_t x0 = std::max(start, 0);
            const std::int32_t y0 = x0 - start;
            const std::int32_t len = std::min(w - x0, h - y0) - 1;
            if (len > 0)
                c.Line(x + x0, y + y0, x + x0 + len, y + y0 + len, 1);
        }
    }

} // namespace

// Everything random comes from one generator, used in a fixed order. An added, removed or
// reordered draw changes whatever is drawn after it, and so the picture a seed stands for.
BitCanvas DrawSheet(const Sheet& sheet, std::uint32_t seed)
{
    BitCanvas c(sheet.Width, sheet.Height);
    std::mt19937 rng(seed);
    // Sizes follow the resolution, so every sheet shows the same kind of drawing: rooms about
    // 25 mm across, text 2 to 3 mm high.
    const std::int32_t unit = std::max(2, sheet.Dpi / 75);
    // The unit is 4 at 300 dpi and never below 2, where 100 / 75 alone would give 1. On A4 the
    // margin is then 20 and the frame 2440 by 3468 pixels.
    const std::int32_t margin = unit * 5;
    const std::int32_t w = sheet.Width - 2 * margin, h = sheet.Height - 2 * margin;

    // Frame and title block.
    c.FillRect(margin, margin, w, 4);
    c.FillRect(margin, margin + h - 4, w, 4);
    c.FillRect(margin, margin, 4, h);
    c.FillRect(margin + w - 4, margin, 4, h);
    // On A4 the block is 813 by 289 pixels with its corner at (1647, 3199). It shares the frame's
    // right and bottom sides, so only its top and left sides need lines.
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
    // About one room per inch each way, and at least one, which also keeps the divisions below
    // from dividing by 0. A4 gives 2400 / 300 = 8 columns and 3139 / 300 = 10 rows, so rooms of
    // 300 by 313 pixels; the 9 rows left over stay blank.
    const int cols = std::max(1, planW / sheet.Dpi), rows = std::max(1, planH / sheet.Dpi);
    const std::int32_t roomW = planW / cols, roomH = planH / rows;
    const std::int32_t px = margin + unit * 5, py = margin + unit * 5;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            const std::int32_t x = px + k * roomW, y = py + r * roomH;
            // A room draws only its top and left walls. The neighbours supply the other two, and
            // the two lines after the loops close the grid on the right and at the bottom.
            const int t = thick(rng);
            c.Line(x, y, x + roomW, y, t);
            c.Line(x, y, x, y + roomH, t);
            // The inset clears the walls by two pixels: with t = 2 the hatch starts 4 pixels in
            // and is 292 wide in a 300-pixel room. The coin is tossed again for the column, so one
            // room may have both, each at one chance in four.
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

    // A file written in pieces through a large buffer; every failure, the closing one included,
    // throws.
    class OutputFile {
    public:
        // When the open fails the constructor throws, so the destructor does not run and there is
        // nothing to close. The buffer has to be set before the first write on the stream.
        explicit OutputFile(const std::filesystem::path& path)
            : path_(path)
            , file_(std::fopen(path.c_str(), "wb"))
        {
            if (!file_)
                throw std::runtime_error("cannot create " + path.string());
            std::setvbuf(file_, nullptr, _IOFBF, std::size_t { 1 } << 20);
        }
        OutputFile(const OutputFile&) = delete;
        OutputFile& operator=(const OutputFile&) = delete;
        // Finds an open file only when Close() was not reached, as when an exception unwinds. The
        // result of fclose is dropped here, so a good file depends on calling Close().
        ~OutputFile()
        {
            if (file_)
                std::fclose(file_);
        }

        void Write(const void* data, std::size_t bytes)
        {
            if (std::fwrite(data, 1, bytes, file_) != bytes)
                throw std::runtime_error("cannot write " + path_.string());
        }

        // Call once, after the last Write: buffered data may reach the disk only here, so a full
        // disk may show only now. file_ is cleared before the throw because fclose ends the stream
        // even when it fails, and the destructor would close it again.
        void Close()
        {
            const int result = std::fclose(file_);
            file_ = nullptr;
            if (result != 0)
                throw std::runtime_error("cannot write " + path_.string());
        }

    private:
        std::filesystem::path path_;
        std::FILE* file_;
    };

    // Stores the low byte first whatever the machine's byte order: 40 in 4 bytes becomes 28 00 00
    // 00 in hex. The vector must already reach at + size, and size must not pass 4, the width of
    // the value.
    void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // The file header, the 40-byte info header (BI_RGB, bottom-up rows) and room for the palette
    // of a Windows bitmap; a picture whose file would reach 4 GB is refused, as the format's
    // 32-bit sizes cannot say it.
    std::vector<std::uint8_t> BitmapHeaders(
        const BitCanvas& c, int bitCount, std::uint32_t paletteEntries, int dpi, std::size_t stride)
    {
        // The pixels start at byte 62 with 2 palette entries and at 1078 with 256. The sum is made
        // in 64 bits so that the check sees the true size: A0 at 32 bits has 79464 * 28087 =
        // 2231905368 pixel bytes and still fits.
        const std::uint64_t offset = 14 + 40 + 4 * std::uint64_t { paletteEntries };
        const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(c.Height());
        if (offset + pixelBytes > UINT32_MAX)
            throw std::runtime_error("a " + std::to_string(bitCount)
                + "-bit Windows bitmap of this sheet would pass 4 GB");
        std::vector<std::uint8_t> h(static_cast<std::size_t>(offset), 0);
        h[0] = 'B';
        h[1] = 'M';
        Put(h, 2, static_cast<std::uint32_t>(offset + pixelBytes), 4);
        Put(h, 10, static_cast<std::uint32_t>(offset), 4);
        Put(h, 14, 40, 4);
        Put(h, 18, static_cast<std::uint32_t>(c.Width()), 4);
        // A positive height tells readers that the bottom row comes first, so the writers must
        // count y down.
        Put(h, 22, static_cast<std::uint32_t>(c.Height()), 4);
        Put(h, 26, 1, 2);
        Put(h, 28, static_cast<std::uint32_t>(bitCount), 2);
        Put(h, 30, 0, 4); // BI_RGB
        Put(h, 34, static_cast<std::uint32_t>(pixelBytes), 4);
        const auto pixelsPerMetre = static_cast<std::uint32_t>(dpi / 0.0254 + 0.5);
        Put(h, 38, pixelsPerMetre, 4);
        Put(h, 42, pixelsPerMetre, 4);
        Put(h, 46, paletteEntries, 4);
        Put(h, 50, paletteEntries, 4);
        return h;
    }

    bool Ink(const std::uint8_t* bits, std::int32_t x)
    {
        return (bits[x >> 3] >> (7 - (x & 7))) & 1;
    }

    // Row y as `channels` equal bytes a pixel (0 for ink, 255 for paper), each pixel followed by
    // `bytesPerPixel - channels` zero bytes; bytes past the pixels are left as they are.
    void ExpandRow(
        const BitCanvas& c, std::int32_t y, int channels, int bytesPerPixel, std::uint8_t* out)
    {
        const std::uint8_t* bits = c.Row(y);
        for (std::int32_t x = 0; x < c.Width(); ++x) {
            const std::uint8_t level = Ink(bits, x) ? 0 : 255;
            std::uint8_t* p
                = out + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel);
            for (int k = 0; k < channels; ++k)
                p[k] = level;
            for (int k = channels; k < bytesPerPixel; ++k)
                p[k] = 0;
        }
    }

    // A Windows bitmap of 8, 24 or 32 bits, the rows expanded one at a time from the bottom.
    void WriteBitmapBytes(
        const BitCanvas& c, int bitCount, int dpi, const std::filesystem::path& path)
    {
        const int bytesPerPixel = bitCount / 8;
        // Rows are padded to 4 bytes: 413 pixels at 24 bits are 1239 bytes, stored as 1240.
        // ExpandRow leaves the padding alone, so it keeps the zeros the row buffer starts with.
        const std::size_t stride = (static_cast<std::size_t>(c.Width()) * bitCount + 31) / 32 * 4;
        const std::uint32_t paletteEntries = bitCount == 8 ? 256 : 0;
        // Built before the output is opened, so a sheet too large for the format does not truncate
        // an existing file.
        auto headers = BitmapHeaders(c, bitCount, paletteEntries, dpi, stride);
        for (std::uint32_t i = 0; i < paletteEntries; ++i) // blue, green, red, 0
            Put(headers, 54 + 4 * i, i | i << 8 | i << 16, 4);
        OutputFile f(path);
        f.Write(headers.data(), headers.size());
        std::vector<std::uint8_t> row(stride, 0);
        for (std::int32_t y = c.Height() - 1; y >= 0; --y) {
            ExpandRow(c, y, std::min(bytesPerPixel, 3), bytesPerPixel, row.data());
            f.Write(row.data(), row.size());
        }
        f.Close();
    }

    void WritePgm(const BitCanvas& c, const std::filesystem::path& path)
    {
        OutputFile f(path);
        const std::string header
            = "P5\n" + std::to_string(c.Width()) + " " + std::to_string(c.Height()) + "\n255\n";
        f.Write(header.data(), header.size());
        std::vector<std::uint8_t> row(static_cast<std::size_t>(c.Width()));
        for (std::int32_t y = 0; y < c.Height(); ++y) {
            ExpandRow(c, y, 1, 1, row.data());
            f.Write(row.data(), row.size());
        }
        f.Close();
    }

    using Tiff = std::unique_ptr<TIFF, void (*)(TIFF*)>;

    Tiff CreateTiff(const BitCanvas& c, int dpi, const std::filesystem::path& path)
    {
        // The deleter closes the file on every way out, a throw included. Callers still have to
        // set the sample, compression and photometric tags before the first scanline.
        Tiff tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
        if (!tif)
            throw std::runtime_error("cannot create " + path.string());
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(c.Width()));
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(c.Height()));
        TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        return tif;
    }

    // An 8-bit grey (1 sample) or RGB (3 samples) TIFF, LZW, strips of TiffRowsPerStrip rows.
    void WriteTiffBytes(const BitCanvas& c, int samples, int dpi, const std::filesystem::path& path)
    {
        const Tiff tif = CreateTiff(c, dpi, path);
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC,
            samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TiffRowsPerStrip);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(c.Width()) * samples);
        for (std::int32_t y = 0; y < c.Height(); ++y) {
            ExpandRow(c, y, samples, samples, row.data());
            if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                throw std::runtime_error("cannot write " + path.string());
        }
        // TIFFClose returns nothing, so the remaining data and the directory are flushed here,
        // where a failure can still be reported.
        if (TIFFFlush(tif.get()) != 1)
            throw std::runtime_error("cannot write " + path.string());
    }

} // namespace

void WriteBitmap1(const BitCanvas& c, int dpi, const std::filesystem::path& path)
{
    // The canvas already pads rows to 4 bytes with the leftmost pixel in the top bit, so its rows
    // and stride serve as they are. The palette goes in the room left after the 54 header bytes.
    auto headers = BitmapHeaders(c, 1, 2, dpi, c.Stride());
    Put(headers, 54, 0x00FFFFFF, 4); // index 0 white
    Put(headers, 58, 0x00000000, 4); // index 1 black
    OutputFile f(path);
    f.Write(headers.data(), headers.size());
    for (std::int32_t y = c.Height() - 1; y >= 0; --y)
        f.Write(c.Row(y), c.Stride());
    f.Close();
}

void WritePbm(const BitCanvas& c, const std::filesystem::path& path)
{
    OutputFile f(path);
    const std::string header
        = "P4\n" + std::to_string(c.Width()) + " " + std::to_string(c.Height()) + "\n";
    f.Write(header.data(), header.size());
    // PBM rows end at a whole byte, without the canvas padding. An A4 row of 2480 pixels is 310
    // bytes here against a stride of 312, so writing the stride would shift the rows that follow.
    const std::size_t rowBytes = (static_cast<std::size_t>(c.Width()) + 7) / 8;
    for (std::int32_t y = 0; y < c.Height(); ++y)
        f.Write(c.Row(y), rowBytes);
    f.Close();
}

void WriteTiffG4(const BitCanvas& c, int dpi, const std::filesystem::path& path)
{
    const Tiff tif = CreateTiff(c, dpi, path);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(c.Height()));
    std::vector<std::uint8_t> row(c.Stride());
    for (std::int32_t y = 0; y < c.Height(); ++y) {
        // TIFFWriteScanline takes a pointer to non-const data, so it gets a copy and the canvas
        // stays untouched.
        std::copy(c.Row(y), c.Row(y) + c.Stride(), row.begin());
        if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw std::runtime_error("cannot write " + path.string());
    }
    if (TIFFFlush(tif.get()) != 1)
        throw std::runtime_error("cannot write " + path.string());
}

namespace {

    // A grey or RGB PNG of `height` rows at `bitDepth`, row y taken from rowAt(y); a pHYs chunk
    // when dpi is above 0; `invertMono` for rows that keep 1 for black.
    template <typename RowAt>
    void WritePng(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
        int bitDepth, int colourType, int dpi, bool invertMono, RowAt rowAt)
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            std::fopen(path.c_str(), "wb"), std::fclose);
        if (!file)
            throw std::runtime_error("cannot create " + path.string());
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here, past the frames in between. Nothing with a
        // destructor may be created between this point and the end of the writing, as the jump
        // would skip it; the row buffers therefore live in the callers. The throw lets `file`
        // close itself.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            throw std::runtime_error("cannot write " + path.string());
        }
        png_init_io(png, file.get());
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
            bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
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
        // Released first so that the deleter does not close the file a second time. The result
        // matters because buffered bytes may be written only now.
        if (std::fclose(file.release()) != 0)
            throw std::runtime_error("cannot write " + path.string());
    }

    // An 8-bit grey (1 channel) or RGB (3 channels) PNG of the canvas.
    void WritePngBytes(const BitCanvas& c, int channels, int dpi, const std::filesystem::path& path)
    {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(c.Width()) * channels);
        WritePng(path, c.Width(), c.Height(), 8,
            channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, dpi, false,
            [&](std::int32_t y) {
                // The one buffer is refilled for each row, so the pointer returned holds good only
                // until the next call.
                ExpandRow(c, y, channels, channels, row.data());
                return row.data();
            });
    }

} // namespace

void WritePng1(const BitCanvas& c, int dpi, const std::filesystem::path& path)
{
    // The canvas has 1 for ink, a grey PNG 0 for black.
    WritePng(path, c.Width(), c.Height(), 1, PNG_COLOR_TYPE_GRAY, dpi, true,
        [&c](std::int32_t y) { return c.Row(y); });
}

// The vector must hold at least width * height bytes without row padding; its size is not checked.
// The 0 passed for the resolution leaves out the pHYs chunk.
void WritePngGrey8(const std::vector<std::uint8_t>& grey, std::int32_t width, std::int32_t height,
    const std::filesystem::path& path)
{
    WritePng(path, width, height, 8, PNG_COLOR_TYPE_GRAY, 0, false, [&](std::int32_t y) {
        return grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    });
}

namespace {

    struct LayoutInfo {
        Layout Id;
        const char* Name;
        const char* Extension;
    };

    // AllLayouts returns the layouts in this order. A new layout needs a row here and a case in
    // WriteLayout. Names must differ, as LayoutByName takes the first match, while extensions may
    // repeat.
    constexpr LayoutInfo Layouts[] = {
        { Layout::Bmp1, "bmp1", ".bmp" },
        { Layout::Bmp8, "bmp8", ".bmp" },
        { Layout::Bmp24, "bmp24", ".bmp" },
        { Layout::Bmp32, "bmp32", ".bmp" },
        { Layout::Pgm, "pgm", ".pgm" },
        { Layout::Pbm, "pbm", ".pbm" },
        { Layout::TiffG4, "tiff-g4", ".tif" },
        { Layout::TiffGrey, "tiff-grey", ".tif" },
        { Layout::TiffRgb, "tiff-rgb", ".tif" },
        { Layout::Png1, "png1", ".png" },
        { Layout::PngGrey, "png-grey", ".png" },
        { Layout::PngRgb, "png-rgb", ".png" },
    };

    const LayoutInfo& InfoOf(Layout layout)
    {
        for (const auto& info : Layouts)
            if (info.Id == layout)
                return info;
        throw std::invalid_argument("unknown layout");
    }

} // namespace

std::vector<Layout> AllLayouts()
{
    std::vector<Layout> all;
    for (const auto& info : Layouts)
        all.push_back(info.Id);
    return all;
}

std::string LayoutName(Layout layout) { return InfoOf(layout).Name; }

std::string LayoutExtension(Layout layout) { return InfoOf(layout).Extension; }

Layout LayoutByName(const std::string& name)
{
    // Grows with the names passed over, so it is complete only when none matched. The match is
    // exact, case included.
    std::string known;
    for (const auto& info : Layouts) {
        if (name == info.Name)
            return info.Id;
        known += (known.empty() ? "" : ", ") + std::string(info.Name);
    }
    throw std::invalid_argument("unknown layout " + name + " (" + known + ")");
}

void WriteLayout(const BitCanvas& c, int dpi, Layout layout, const std::filesystem::path& path)
{
    // Without a default label a compiler can warn about an enumerator with no case. A value
    // outside the enumeration falls through to the throw.
    switch (layout) {
    case Layout::Bmp1:
        return WriteBitmap1(c, dpi, path);
    case Layout::Bmp8:
        return WriteBitmapBytes(c, 8, dpi, path);
    case Layout::Bmp24:
        return WriteBitmapBytes(c, 24, dpi, path);
    case Layout::Bmp32:
        return WriteBitmapBytes(c, 32, dpi, path);
    case Layout::Pgm:
        return WritePgm(c, path);
    case Layout::Pbm:
        return WritePbm(c, path);
    case Layout::TiffG4:
        return WriteTiffG4(c, dpi, path);
    case Layout::TiffGrey:
        return WriteTiffBytes(c, 1, dpi, path);
    case Layout::TiffRgb:
        return WriteTiffBytes(c, 3, dpi, path);
    case Layout::Png1:
        return WritePng1(c, dpi, path);
    case Layout::PngGrey:
        return WritePngBytes(c, 1, dpi, path);
    case Layout::PngRgb:
        return WritePngBytes(c, 3, dpi, path);
    }
    throw std::invalid_argument("unknown layout");
}

} // namespace rastrel::bench
