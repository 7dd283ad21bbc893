// grey_sheets SHEET FOLDER [T...]: writes a sheet's synthetic drawing as it comes from a scanner
// rather than a drawing program: sheet.bmp (the clean 1-bit form), sheet-q90.jpg (8-bit grey JPEG
// at quality 90), sheet-blur.png (8-bit grey PNG after a 3 x 3 box blur) and sheet-24.bmp (the
// clean sheet at 24 bits, for timing). For each threshold T given, prints the share of the 1-bit
// sheet's ink pixels whose blurred grey is at most T, that is, that --threshold T keeps black.
#include "synthetic_drawing.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using rastrel::bench::BitCanvas;

// The unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
// Each writer's stream is closed on return and on a throw.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::filesystem::path& path)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    return file;
}

// Pixels are packed eight to a byte with the leftmost in the high bit, and a set bit is ink. For x
// = 10 that is byte 1 shifted right by 7 - 2 = 5. x and y must lie inside the canvas, as nothing
// here checks them.
bool Ink(const BitCanvas& c, std::int32_t x, std::int32_t y)
{
    return (c.Row(y)[x / 8] >> (7 - x % 8)) & 1;
}

// Row by row grey levels: 0 for ink, 255 for paper.
std::vector<std::uint8_t> GreyOf(const BitCanvas& c)
{
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(c.Width()) * c.Height());
    for (std::int32_t y = 0; y < c.Height(); ++y)
        for (std::int32_t x = 0; x < c.Width(); ++x)
            grey[static_cast<std::size_t>(y) * c.Width() + x] = Ink(c, x, y) ? 0 : 255;
    return grey;
}

// The mean of each pixel's 3 x 3 neighbourhood, the sheet's edge repeated outside it, rounded.
std::vector<std::uint8_t> BoxBlur(
    const std::vector<std::uint8_t>& grey, std::int32_t w, std::int32_t h)
{
    // A separate output is needed because each mean reads the original levels of its neighbours,
    // and blurring in place would mix in values already averaged.
    std::vector<std::uint8_t> out(grey.size());
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // At x = 0 the offset -1 reads column 0 again, so nine samples are summed even
                    // at a corner and the divisor can stay fixed.
                    const std::int32_t sx = std::clamp(x + dx, 0, w - 1);
                    const std::int32_t sy = std::clamp(y + dy, 0, h - 1);
                    sum += grey[static_cast<std::size_t>(sy) * w + sx];
                }
            // Adding 4 before dividing by 9 rounds to the nearest level. An ink pixel with three
            // paper neighbours gives (765 + 4) / 9 = 85, and an all-paper neighbourhood gives 2299
            // / 9 = 255, so the result fits a byte.
            out[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((sum + 4) / 9);
        }
    }
    return out;
}

void WriteJpegGrey(const std::vector<std::uint8_t>& grey, std::int32_t w, std::int32_t h,
    int quality, const std::filesystem::path& path)
{
    const File file = OpenForWriting(path);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults are derived from in_color_space, so that is set first. The quality follows
    // because the defaults install quantisation tables of their own.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so it serves as both the loop counter
    // and the index of the next row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row
            = const_cast<JSAMPROW>(grey.data() + static_cast<std::size_t>(info.next_scanline) * w);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

// An uncompressed 24-bit Windows bitmap of the grey levels, bottom-up.
void WriteBitmap24(const std::vector<std::uint8_t>& grey, std::int32_t w, std::int32_t h,
    const std::filesystem::path& path)
{
    const File file = OpenForWriting(path);
    // Bitmap rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes of pixels and
    // gives (120 + 31) / 32 * 4 = 16.
    const std::size_t stride = (static_cast<std::size_t>(w) * 24 + 31) / 32 * 4;
    const auto pixelBytes = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h));
    std::vector<std::uint8_t> header(54, 0);
    // Stores the value low byte first, as the format wants it whatever the machine's byte order:
    // put(10, 54, 4) writes 54, 0, 0, 0.
    auto put = [&header](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + pixelBytes, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    // A positive height declares the rows bottom-up, which is why the loop below starts at the
    // last row.
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixelBytes, 4);
    std::fwrite(header.data(), 1, header.size(), file.get());
    // One row buffer serves the whole picture. Only the first 3 * w bytes are overwritten, so the
    // padding stays zero.
    std::vector<std::uint8_t> row(stride, 0);
    for (std::int32_t y = h - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < w; ++x)
            std::fill_n(row.begin() + 3 * x, 3, grey[static_cast<std::size_t>(y) * w + x]);
        if (std::fwrite(row.data(), 1, stride, file.get()) != stride)
            throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: grey_sheets SHEET FOLDER [T...]\n";
        return 2;
    }
    try {
        const auto sheet = rastrel::bench::SheetByName(argv[1]);
        const std::filesystem::path folder = argv[2];
        const BitCanvas canvas = rastrel::bench::DrawSheet(sheet);
        const std::int32_t w = canvas.Width();
        const std::int32_t h = canvas.Height();
        rastrel::bench::WriteBitmap1(canvas, sheet.Dpi, folder / "sheet.bmp");
        const auto grey = GreyOf(canvas);
        WriteJpegGrey(grey, w, h, 90, folder / "sheet-q90.jpg");
        const auto blurred = BoxBlur(grey, w, h);
        rastrel::bench::WritePngGrey8(blurred, w, h, folder / "sheet-blur.png");
        WriteBitmap24(grey, w, h, folder / "sheet-24.bmp");
        for (int i = 3; i < argc; ++i) {
            // At level 0 only ink pixels whose whole neighbourhood is ink count as kept, because
            // one paper pixel already lifts the mean to 28.
            const int level = std::atoi(argv[i]);
            std::uint64_t ink = 0;
            std::uint64_t kept = 0;
            for (std::size_t p = 0; p < grey.size(); ++p) {
                // Only pixels that are ink in the clean sheet are counted, so paper darkened by
                // the blur does not affect the share.
                if (grey[p] != 0)
                    continue;
                ++ink;
                kept += blurred[p] <= level;
            }
            std::cout << "threshold " << level << ": " << kept << " of " << ink
                      << " ink pixels black ("
                      << 100.0 * static_cast<double>(kept) / static_cast<double>(ink) << " %)\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "grey_sheets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
