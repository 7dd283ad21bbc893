#include "formats/encode_png.h"

#include "common/error.h"

#include "formats/png_messages.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>

namespace rastrel {
namespace {

    // Plain data only: a libpng failure jumps out of the frames that use it.
    struct Output {
        std::vector<std::uint8_t>* bytes;
        char error[256];
    };

    void WriteData(png_structp png, png_bytep data, std::size_t count)
    {
        auto* output = static_cast<Output*>(png_get_io_ptr(png));
        try {
            output->bytes->insert(output->bytes->end(), data, data + count);
        } catch (const std::bad_alloc&) {
            png_error(png, "out of memory");
        }
    }

    void FlushData(png_structp) { }

    // Every libpng call that can fail runs here; a failure returns false through the jump.
    bool WriteAll(png_structp png, png_infop info, const RasterImage& rgb24)
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_IHDR(png, info, static_cast<png_uint_32>(rgb24.Width()),
            static_cast<png_uint_32>(rgb24.Height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A preview is mostly flat areas: the fastest filter and a middle level compress it
        // well enough in a fraction of the default time.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 6);
        png_write_info(png, info);
        // The raster keeps its bytes as blue, green, red.
        png_set_bgr(png);
        for (std::int32_t y = 0; y < rgb24.Height(); ++y)
            png_write_row(png, rgb24.Row(y));
        png_write_end(png, info);
        return true;
    }

} // namespace

std::vector<std::uint8_t> EncodePng(const RasterImage& rgb24)
{
    if (rgb24.BitCount() != 24 || rgb24.GetCompression() != Compression::None)
        throw Error("a PNG picture is written from an uncompressed 24-bit raster only");
    if (rgb24.Empty())
        throw Error("a PNG picture cannot be empty");
    std::vector<std::uint8_t> bytes;
    Output output { &bytes, {} };
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, &output, KeepPngError<Output>, IgnorePngWarning);
    if (!png)
        throw Error("PNG picture: libpng could not start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw Error("PNG picture: libpng could not start");
    }
    png_set_write_fn(png, &output, WriteData, FlushData);
    const bool written = WriteAll(png, info, rgb24);
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw Error(std::string("PNG picture: ") + output.error);
    return bytes;
}

} // namespace rastrel
