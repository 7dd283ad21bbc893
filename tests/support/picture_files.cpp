/*
 * Turns a RasterImage into the bytes of a picture file, entirely in memory, and also builds small
 * icons and metafiles that need no picture. Pixels are read through ColourAt, split into channels
 * by RgbOf, packed into rows and handed to libtiff, libpng, libjpeg or giflib, whose output
 * callbacks append to or overwrite a Bytes; the simpler formats are laid out by hand. Palette
 * formats first run ColoursOf, so an index means the order in which a colour first appears.
 * Library failures end as std::runtime_error, and for libpng and libjpeg the exception is thrown
 * only after the jump has landed and their structures are destroyed.
 */
#include "support/picture_files.h"

#include "support/bitmap_builder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace rastrel::test {
namespace {

    struct Rgb {
        std::uint8_t red, green, blue;
    };

    // Red is the lowest byte of a colour value: 0x00FF8000 gives red 0x00, green 0x80 and blue
    // 0xFF. The casts drop whatever lies above each byte.
    Rgb RgbOf(std::int32_t colour)
    {
        return { static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16) };
    }

    // Writers in this namespace go through here, so they get real colours even from a palette
    // picture and need not look at its depth.
    std::int32_t Colour(const RasterImage& picture, std::int32_t x, std::int32_t y)
    {
        return ColourAt(picture, x, y);
    }

    // Ink is exact black. A dark grey is paper, in the bilevel formats too.
    bool IsInk(const RasterImage& picture, std::int32_t x, std::int32_t y)
    {
        return Colour(picture, x, y) == Black;
    }

    // The plane holds one byte per pixel, row by row, and an empty plane means fully opaque. In a
    // picture 10 wide, (3, 2) reads entry 23. A plane that is not empty must cover the whole
    // picture, since the index goes in unchecked.
    std::uint8_t AlphaAt(const std::vector<std::uint8_t>& alpha, const RasterImage& picture,
        std::int32_t x, std::int32_t y)
    {
        return alpha.empty() ? 255 : alpha[static_cast<std::size_t>(y * picture.Width() + x)];
    }

    // The picture's colours in order of first appearance, and each colour's index.
    struct Colours {
        // The two members are inverses: list[index[c]] is c for each colour found.
        std::vector<std::int32_t> list;
        std::map<std::int32_t, std::uint32_t> index;
    };

    // Scans row by row from the top, so the numbering depends only on the picture. The palette
    // tables and the pixel indices of a file are taken from the same result and so agree.
    Colours ColoursOf(const RasterImage& picture)
    {
        Colours colours;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                const std::int32_t c = Colour(picture, x, y);
                // emplace changes nothing for a colour already known. For a new one, the list's
                // size before the push is its index: red, white, red gives red 0 and white 1.
                if (colours.index.emplace(c, static_cast<std::uint32_t>(colours.list.size()))
                        .second)
                    colours.list.push_back(c);
            }
        // An index must fit in the 8 bits that the deepest palette formats here give it.
        if (colours.list.size() > 256)
            throw std::runtime_error("the picture has more than 256 colours");
        return colours;
    }

    // Packs samples of `bits` bits (1 to 8) from the high bits of each byte down.
    void PutBits(std::vector<std::uint8_t>& row, std::size_t index, unsigned bits, unsigned value)
    {
        // With 4-bit samples, index 3 starts at bit 12, which is byte 1 with a shift of 0, the low
        // half. The value is or-ed in, so the row must start zeroed and the value must fit in its
        // bits. The width has to divide 8, because a sample is never split over two bytes.
        const std::size_t bit = index * bits;
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | value << (8 - bits - bit % 8));
    }

    // The high byte goes first, as PNG stores 16-bit samples. The index counts samples, not bytes:
    // index 3 with 0x1234 puts 0x12 in byte 6 and 0x34 in byte 7.
    void PutBig16(std::vector<std::uint8_t>& row, std::size_t index, unsigned value)
    {
        row[2 * index] = static_cast<std::uint8_t>(value >> 8);
        row[2 * index + 1] = static_cast<std::uint8_t>(value);
    }

    // libtiff expects 16-bit samples in the machine's order and swaps them itself if the file
    // needs it. Copying avoids any demand on the alignment of the row.
    void PutNative16(std::vector<std::uint8_t>& row, std::size_t index, std::uint16_t value)
    {
        std::memcpy(row.data() + 2 * index, &value, 2);
    }

    // ---- TIFF ----------------------------------------------------------------------------

    struct MemoryFile {
        // Stands in for a file on disk behind libtiff's callbacks. The position may lie beyond the
        // end of the bytes: a read there gives nothing, and a write there grows them.
        Bytes bytes;
        std::uint64_t position = 0;
    };

    // The end is tested first so that the unsigned subtraction cannot wrap. With 10 bytes, a
    // position of 8 and a count of 4, it copies 2 and reports 2.
    tmsize_t MemoryRead(thandle_t h, void* buffer, tmsize_t count)
    {
        auto* file = static_cast<MemoryFile*>(h);
        if (file->position >= file->bytes.size())
            return 0;
        const auto n = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(count), file->bytes.size() - file->position);
        std::memcpy(buffer, file->bytes.data() + file->position, n);
        file->position += n;
        return static_cast<tmsize_t>(n);
    }

    // Grows the bytes only when the write passes their end, and resize fills a skipped gap with
    // zeros. libtiff also goes back to overwrite offsets it wrote earlier, so appending alone
    // would not do.
    tmsize_t MemoryWrite(thandle_t h, void* buffer, tmsize_t count)
    {
        auto* file = static_cast<MemoryFile*>(h);
        const auto n = static_cast<std::uint64_t>(count);
        if (file->bytes.size() < file->position + n)
            file->bytes.resize(file->position + n);
        std::memcpy(file->bytes.data() + file->position, buffer, n);
        file->position += n;
        return count;
    }

    // The offset is unsigned, but a negative one still works because the addition wraps: from 10,
    // an offset of -2 arrives as 2^64 - 2 and lands on 8. Seeking past the end is allowed and does
    // not grow the bytes.
    toff_t MemorySeek(thandle_t h, toff_t offset, int whence)
    {
        auto* file = static_cast<MemoryFile*>(h);
        const std::uint64_t base = whence == SEEK_CUR ? file->position
            : whence == SEEK_END                      ? file->bytes.size()
                                                      : 0;
        file->position = base + offset;
        return file->position;
    }

    // Nothing is released here. The MemoryFile belongs to the function that opened the handle,
    // which still needs its bytes after TIFFClose.
    int MemoryClose(thandle_t) { return 0; }
    toff_t MemorySize(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
    // Zero tells libtiff that the file cannot be mapped, so it reads through MemoryRead.
    int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
    void MemoryUnmap(thandle_t, void*, toff_t) { }

    // Takes libtiff's 1 for success and 0 for failure. Calls that report failure as -1 must be
    // passed as a comparison with 0, as the tile and row writes do, because -1 alone would count
    // as success.
    void Require(int ok, const char* what)
    {
        if (!ok)
            throw std::runtime_error(std::string("libtiff could not ") + what);
    }

    struct TiffShape {
        std::uint16_t bits, samples, photometric;
    };

    // Both the tags of WriteTiffPage and the row layout of TiffRow come from this table, so a new
    // kind needs its case here and in TiffRow's switch.
    TiffShape ShapeOf(TiffKind kind)
    {
        switch (kind) {
        case TiffKind::MinIsWhite1:
            return { 1, 1, PHOTOMETRIC_MINISWHITE };
        case TiffKind::MinIsBlack1:
            return { 1, 1, PHOTOMETRIC_MINISBLACK };
        case TiffKind::Grey4:
            return { 4, 1, PHOTOMETRIC_MINISBLACK };
        case TiffKind::Grey8:
            return { 8, 1, PHOTOMETRIC_MINISBLACK };
        case TiffKind::Grey16:
            return { 16, 1, PHOTOMETRIC_MINISBLACK };
        case TiffKind::MinIsWhite8:
            return { 8, 1, PHOTOMETRIC_MINISWHITE };
        case TiffKind::Palette4:
            return { 4, 1, PHOTOMETRIC_PALETTE };
        case TiffKind::Palette8:
            return { 8, 1, PHOTOMETRIC_PALETTE };
        case TiffKind::Rgb8:
        // The JPEG codec is handed RGB rows and converts them itself, hence the RGB shape.
        // WriteTiffPage sets the photometric tag of this kind separately.
        case TiffKind::YCbCrJpeg:
            return { 8, 3, PHOTOMETRIC_RGB };
        case TiffKind::Rgba8:
            return { 8, 4, PHOTOMETRIC_RGB };
        case TiffKind::Rgb16:
            return { 16, 3, PHOTOMETRIC_RGB };
        case TiffKind::Cmyk8:
            return { 8, 4, PHOTOMETRIC_SEPARATED };
        case TiffKind::Grey2:
            return { 2, 1, PHOTOMETRIC_MINISBLACK };
        case TiffKind::Palette2:
            return { 2, 1, PHOTOMETRIC_PALETTE };
        }
        // Reached only by a value that none of the cases names.
        return { 1, 1, PHOTOMETRIC_MINISWHITE };
    }

    // One row of samples as libtiff takes them (16-bit samples in the machine's order).
    std::vector<std::uint8_t> TiffRow(const RasterImage& picture, std::int32_t y,
        const TiffOptions& options, const Colours& colours, bool allBlack)
    {
        const TiffShape shape = ShapeOf(options.Kind);
        const auto width = static_cast<std::size_t>(picture.Width());
        // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes, and 3 pixels of 4 bits also
        // take 2. The zeros are needed because PutBits only sets bits, and they leave the padding
        // at the end clean.
        std::vector<std::uint8_t> row((width * shape.bits * shape.samples + 7) / 8, 0);
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const auto i = static_cast<std::size_t>(x);
            const std::int32_t colour = allBlack ? Black : Colour(picture, x, y);
            const Rgb rgb = RgbOf(colour);
            const bool ink = colour == Black;
            switch (options.Kind) {
            case TiffKind::MinIsWhite1:
                PutBits(row, i, 1, ink ? 1 : 0);
                break;
            case TiffKind::MinIsBlack1:
                PutBits(row, i, 1, ink ? 0 : 1);
                break;
            // Grey kinds take the red channel as the level, so they suit pictures whose three
            // channels are equal. Four bits keep the upper half: 0x9C becomes 9.
            case TiffKind::Grey4:
                PutBits(row, i, 4, rgb.red >> 4);
                break;
            case TiffKind::Grey8:
                row[i] = rgb.red;
                break;
            case TiffKind::Grey16:
                // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 255 becomes
                // 65535, the full 16-bit range.
                PutNative16(row, i, static_cast<std::uint16_t>(rgb.red * 257));
                break;
            // White is zero in this kind, so the level is turned round: 255 is stored as 0.
            case TiffKind::MinIsWhite8:
                row[i] = static_cast<std::uint8_t>(255 - rgb.red);
                break;
            case TiffKind::Palette4:
                // An all-black page does not look its colour up, since at() would throw for a
                // picture without black. It writes index 0 throughout.
                PutBits(row, i, 4, allBlack ? 0 : colours.index.at(colour));
                break;
            case TiffKind::Palette8:
                row[i] = static_cast<std::uint8_t>(allBlack ? 0 : colours.index.at(colour));
                break;
            case TiffKind::Rgb8:
            case TiffKind::YCbCrJpeg:
                row[3 * i] = rgb.red;
                row[3 * i + 1] = rgb.green;
                row[3 * i + 2] = rgb.blue;
                break;
            case TiffKind::Rgba8:
                row[4 * i] = rgb.red;
                row[4 * i + 1] = rgb.green;
                row[4 * i + 2] = rgb.blue;
                row[4 * i + 3] = AlphaAt(options.Alpha, picture, x, y);
                break;
            case TiffKind::Rgb16:
                PutNative16(row, 3 * i, static_cast<std::uint16_t>(rgb.red * 257));
                PutNative16(row, 3 * i + 1, static_cast<std::uint16_t>(rgb.green * 257));
                PutNative16(row, 3 * i + 2, static_cast<std::uint16_t>(rgb.blue * 257));
                break;
            case TiffKind::Cmyk8: {
                // Black is what the brightest channel lacks, and each ink is the rest, scaled to
                // the range left over. For (200, 100, 50), k is 55, cyan 0, magenta 100 * 255 /
                // 200 = 127 and yellow 191. For pure black k is 255 and the divisor would be 0, so
                // the other inks are set to 0.
                const int k = 255 - std::max({ rgb.red, rgb.green, rgb.blue });
                auto ink8 = [k](int c) {
                    return static_cast<std::uint8_t>(
                        k == 255 ? 0 : (255 - c - k) * 255 / (255 - k));
                };
                row[4 * i] = ink8(rgb.red);
                row[4 * i + 1] = ink8(rgb.green);
                row[4 * i + 2] = ink8(rgb.blue);
                row[4 * i + 3] = static_cast<std::uint8_t>(k);
                break;
            }
            case TiffKind::Grey2:
                // Two bits keep four levels: 128 becomes 2 and 255 becomes 3.
                PutBits(row, i, 2, rgb.red >> 6);
                break;
            case TiffKind::Palette2:
                PutBits(row, i, 2, allBlack ? 0 : colours.index.at(colour));
                break;
            }
        }
        return row;
    }

    // The JPEG kind decides its own compression, whatever the options' Compression says.
    std::uint16_t TiffCompressionTag(const TiffOptions& options)
    {
        if (options.Kind == TiffKind::YCbCrJpeg)
            return COMPRESSION_JPEG;
        switch (options.Compression) {
        case TiffCompression::PackBits:
            return COMPRESSION_PACKBITS;
        case TiffCompression::Lzw:
            return COMPRESSION_LZW;
        case TiffCompression::Deflate:
            return COMPRESSION_ADOBE_DEFLATE;
        case TiffCompression::Group3:
            return COMPRESSION_CCITTFAX3;
        case TiffCompression::Group4:
            return COMPRESSION_CCITTFAX4;
        case TiffCompression::None:
            break;
        }
        return COMPRESSION_NONE;
    }

    // Writes one page: first its tags, then its tiles or rows, then the directory that closes it.
    // The tags must come first, because libtiff works out its buffers and codec from them when the
    // first data arrives.
    void WriteTiffPage(TIFF* tiff, const RasterImage& picture, const TiffOptions& options,
        const Colours& colours, bool allBlack, int pageCount)
    {
        const TiffShape shape = ShapeOf(options.Kind);
        const auto width = static_cast<std::uint32_t>(picture.Width());
        const auto height = static_cast<std::uint32_t>(picture.Height());
        Require(TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width), "set the width");
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The JPEG tags below belong to the codec and are known to libtiff only once this
        // compression is set.
        Require(TIFFSetField(tiff, TIFFTAG_COMPRESSION, TiffCompressionTag(options)),
            "set the compression");
        if (options.Kind == TiffKind::YCbCrJpeg) {
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            // In this mode libtiff accepts the RGB samples that TiffRow produces and converts them
            // to YCbCr while encoding.
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        } else {
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.photometric);
        }
        if (options.Kind == TiffKind::Rgba8) {
            // Unassociated alpha: TiffRow writes the colours as they are, not multiplied by the
            // alpha.
            const std::uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (options.Kind == TiffKind::Cmyk8)
            TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
        // TiffRow still packs from the high bit down. libtiff puts the bits into the file's order
        // as it writes.
        if (options.LeastSignificantBitFirst)
            TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        // Only the tag is written and the rows keep their order, so a reader that honours the tag
        // shows the picture turned.
        if (options.Orientation != ORIENTATION_TOPLEFT)
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.Orientation);
        if (shape.photometric == PHOTOMETRIC_PALETTE) {
            // The map must have an entry for each possible index, 16 for 4 bits, and the unused
            // ones stay black. Its levels are 16-bit, hence the factor 257. TiffFile has already
            // checked that the colours fit.
            std::vector<std::uint16_t> red(1u << shape.bits), green(red.size()), blue(red.size());
            for (std::size_t i = 0; i < colours.list.size(); ++i) {
                const Rgb c = RgbOf(colours.list[i]);
                red[i] = static_cast<std::uint16_t>(c.red * 257);
                green[i] = static_cast<std::uint16_t>(c.green * 257);
                blue[i] = static_cast<std::uint16_t>(c.blue * 257);
            }
            TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        if (options.Resolution) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, *options.Resolution);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, *options.Resolution);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, options.ResolutionUnit);
        }
        // A file of one page carries neither tag. Page numbers start at 0, which the picture's own
        // page gets.
        if (pageCount > 1) {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, allBlack ? 1 : 0, pageCount);
        }

        // A tile size of 0 means strips.
        if (options.TileSize) {
            const std::uint32_t size = options.TileSize;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, size);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, size);
            // Asked only now, since the answer depends on the tile, depth and sample tags set
            // above.
            const auto tileRow = static_cast<std::size_t>(TIFFTileRowSize64(tiff));
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(tiff)));
            for (std::uint32_t top = 0; top < height; top += size)
                for (std::uint32_t left = 0; left < width; left += size) {
                    // The buffer is reused, so without clearing it a tile at the right or bottom
                    // edge would keep samples of the tile before in the part beyond the picture.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t r = 0; r < size && top + r < height; ++r) {
                        const auto row = TiffRow(picture, static_cast<std::int32_t>(top + r),
                            options, colours, allBlack);
                        // TIFF tile sides are multiples of 16, so a tile's left edge falls on a
                        // whole byte at every depth: column 16 at 1 bit is byte 2.
                        const std::size_t from = left * shape.bits * shape.samples / 8;
                        // The last tile of a row may reach past the picture. For 40 grey bytes and
                        // tiles of 32, the second tile starts at byte 32 and copies 8.
                        const std::size_t n = std::min(tileRow, row.size() - from);
                        std::memcpy(tile.data() + r * tileRow, row.data() + from, n);
                    }
                    Require(TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) >= 0, "write a tile");
                }
        } else {
            // Zero asks for the whole picture in one strip.
            std::uint32_t rowsPerStrip = options.RowsPerStrip ? options.RowsPerStrip : height;
            // With libtiff's default of chroma halved both ways, a JPEG block row covers 16
            // picture rows, and strips must hold whole block rows.
            if (options.Kind == TiffKind::YCbCrJpeg)
                rowsPerStrip = 16;
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            for (std::uint32_t y = 0; y < height; ++y) {
                auto row
                    = TiffRow(picture, static_cast<std::int32_t>(y), options, colours, allBlack);
                Require(TIFFWriteScanline(tiff, row.data(), y, 0) >= 0, "write a row");
            }
        }
        // Closes this page. The next TIFFSetField on the handle then starts a fresh directory,
        // which is how TiffFile gets several pages.
        Require(TIFFWriteDirectory(tiff), "write the directory");
    }

    // ---- PNG -----------------------------------------------------------------------------

    struct PngJob {
        // Shared by PngFile, the guarded writer and the error callback. libpng keeps a pointer to
        // it, so it must outlive the png structure. The message has a plain array because the jump
        // must not skip a destructor.
        png_structp png;
        png_infop info;
        Bytes* out;
        char error[256];
    };

    // PNG is written strictly forwards, so appending is enough and no position is kept.
    void PngWriteData(png_structp png, png_bytep data, std::size_t count)
    {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + count);
    }

    // There is nothing to flush, but the function is needed: given none, libpng uses its default,
    // which would treat the Bytes pointer as a FILE.
    void PngFlush(png_structp) { }

    // libpng requires that this never return. The message is saved first, cut to 255 characters if
    // longer, and the jump then goes to the setjmp in WritePngGuarded, so an error raised before
    // that function is entered has no landing place.
    void PngWriteError(png_structp png, png_const_charp message)
    {
        auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
        std::snprintf(job->error, sizeof job->error, "%s", message);
        png_longjmp(png, 1);
    }

    // The only libpng calls that can fail, behind the jump; no object with a destructor here.
    bool WritePngGuarded(PngJob* job, png_bytepp rows)
    {
        // setjmp gives 0 when first called and 1 when PngWriteError jumps back, so the failure
        // path runs as a second return from this line.
        if (setjmp(png_jmpbuf(job->png)))
            return false;
        png_write_info(job->png, job->info);
        png_write_image(job->png, rows);
        png_write_end(job->png, nullptr);
        return true;
    }

    // ---- JPEG ----------------------------------------------------------------------------

    struct JpegErrors {
        // Must stay the first member: JpegWriteError is given a pointer to the manager and casts
        // it to the whole structure.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    // Replaces libjpeg's default handler, which would end the process. It must not return, so it
    // jumps to WriteJpegGuarded.
    [[noreturn]] void JpegWriteError(j_common_ptr info)
    {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    }

    // Pointers to variables in JpegFile's frame, so that what libjpeg allocated is still reachable
    // there after a jump. The buffer and size are double pointers because the memory destination
    // writes the address and length back through them.
    struct JpegJob {
        jpeg_compress_struct* info;
        JpegErrors* errors;
        const JpegOptions* options;
        JSAMPROW* rows;
        unsigned char** buffer;
        unsigned long* size;
        int width, height, components;
        J_COLOR_SPACE space;
    };

    // Holds no object with a destructor, because the jump would skip it. The caller cleans up
    // after either result.
    bool WriteJpegGuarded(JpegJob* job)
    {
        jpeg_compress_struct* info = job->info;
        if (setjmp(job->errors->jump))
            return false;
        jpeg_create_compress(info);
        jpeg_mem_dest(info, job->buffer, job->size);
        info->image_width = static_cast<JDIMENSION>(job->width);
        info->image_height = static_cast<JDIMENSION>(job->height);
        info->input_components = job->components;
        info->in_color_space = job->space;
        // Needs in_color_space, from which it picks the colour space of the file. It also resets
        // the other settings, so quality, progression and arithmetic coding must come after it.
        jpeg_set_defaults(info);
        jpeg_set_quality(info, job->options->Quality, TRUE);
        if (job->options->Progressive)
            jpeg_simple_progression(info);
        info->arith_code = job->options->Arithmetic ? TRUE : FALSE;
        // JFIF describes grey and YCbCr pictures only, so density is written just for those. For
        // CMYK the defaults ask for the Adobe marker, and this line can take it away.
        if (job->space == JCS_CMYK)
            info->write_Adobe_marker = job->options->AdobeMarker ? TRUE : FALSE;
        else {
            info->write_JFIF_header = TRUE;
            info->density_unit = static_cast<UINT8>(job->options->DensityUnit);
            info->X_density = job->options->Density;
            info->Y_density = job->options->Density;
        }
        jpeg_start_compress(info, TRUE);
        // All rows go in one call, since the memory destination grows as needed and never makes
        // libjpeg pause.
        jpeg_write_scanlines(info, job->rows, static_cast<JDIMENSION>(job->height));
        jpeg_finish_compress(info);
        return true;
    }

    // ---- GIF -----------------------------------------------------------------------------

    int GifWrite(GifFileType* gif, const GifByteType* data, int count)
    {
        auto* out = static_cast<Bytes*>(gif->UserData);
        // giflib takes any result other than the count as a failed write.
        out->insert(out->end(), data, data + count);
        return count;
    }

    void GifRequire(int result, const char* what)
    {
        if (result != GIF_OK)
            throw std::runtime_error(std::string("giflib could not ") + what);
    }

    // ---- Little-endian building ----------------------------------------------------------

    void Put16(Bytes& out, unsigned value)
    {
        // Low byte first, and anything above 16 bits is dropped: 0x0300 is stored as 00 03.
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    // Low half first, so the four bytes run from lowest to highest: 0x00010203 is stored as 03 02
    // 01 00.
    void Put32(Bytes& out, std::uint32_t value)
    {
        Put16(out, value & 0xFFFF);
        Put16(out, value >> 16);
    }

} // namespace

// Up to 8 bits per pixel the stored value is a palette index and goes through the colour table;
// above that it is the colour itself. Pictures of different depths can thus be compared by colour.
std::int32_t ColourAt(const RasterImage& picture, std::int32_t x, std::int32_t y)
{
    const std::int32_t value = picture.GetPixels(x, y);
    return picture.BitCount() <= 8 ? picture.GetColors(value) : value;
}

// One string per row, from the top, so a failed comparison prints as a drawing of the rows.
std::vector<std::string> InkMap(const RasterImage& picture)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.Width(); ++x)
            row += ColourAt(picture, x, y) == Black ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// The first page holds the picture and each later page is all black at the same size, so a test
// can tell at once which page was read.
Bytes TiffFile(const RasterImage& picture, const TiffOptions& options)
{
    const TiffShape shape = ShapeOf(options.Kind);
    const Colours colours
        = shape.photometric == PHOTOMETRIC_PALETTE ? ColoursOf(picture) : Colours {};
    // This matters for the 2-bit and 4-bit palettes, as ColoursOf already refuses more than 256
    // colours: five colours do not fit the four entries of Palette2.
    if (colours.list.size() > (std::size_t { 1 } << shape.bits))
        throw std::runtime_error("the picture has more colours than the TIFF palette holds");
    MemoryFile file;
    // The name serves only for libtiff's messages. The callbacks do all the input and output, so
    // file must outlive the handle.
    TIFF* tiff = TIFFClientOpen("fixture", "w", &file, MemoryRead, MemoryWrite, MemorySeek,
        MemoryClose, MemorySize, MemoryMap, MemoryUnmap);
    if (!tiff)
        throw std::runtime_error("libtiff could not start writing");
    try {
        for (int page = 0; page < options.Pages; ++page)
            WriteTiffPage(tiff, picture, options, colours, page > 0, options.Pages);
    } catch (...) {
        // The handle must be closed before the exception leaves, while the MemoryFile it writes to
        // still exists.
        TIFFClose(tiff);
        throw;
    }
    // Closing can still write pending data, so the bytes are complete only after it.
    TIFFClose(tiff);
    return file.bytes;
}

namespace {

    // The block of samples of the YCbCr pixels at (left, top): Y of each pixel row by row, then
    // the chroma of the first pixel (JPEG's conversion, full range).
    void AppendYCbCrBlock(const RasterImage& picture, std::int32_t left, std::int32_t top,
        const YCbCrOptions& options, std::vector<std::uint8_t>& out)
    {
        // Blocks at the right and bottom edges repeat the last column or row. In a picture 5 wide
        // with blocks 2 wide, the block at 4 reads columns 4 and 4.
        auto rgbAt = [&picture](std::int32_t x, std::int32_t y) {
            x = std::min(x, picture.Width() - 1);
            y = std::min(y, picture.Height() - 1);
            return RgbOf(Colour(picture, x, y));
        };
        // Adding a half makes the truncating cast round to nearest. Pure red has a Y of 76.245,
        // stored as 76, and a Cr of 255.5, which the clamp holds at 255.
        auto clamp
            = [](double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
        for (std::int32_t r = 0; r < options.Down; ++r)
            for (std::int32_t c = 0; c < options.Across; ++c) {
                const Rgb p = rgbAt(left + c, top + r);
                out.push_back(clamp(0.299 * p.red + 0.587 * p.green + 0.114 * p.blue));
            }
        // The chroma is that of one pixel, not an average over the block, so with subsampling the
        // expected values can be read off the picture. Pure red gives a Cb of 84.97, stored as 85.
        const Rgb p = rgbAt(left, top);
        out.push_back(clamp(128 - 0.168736 * p.red - 0.331264 * p.green + 0.5 * p.blue));
        out.push_back(clamp(128 + 0.5 * p.red - 0.418688 * p.green - 0.081312 * p.blue));
    }

    // The blocks of the page's rows top … top + rows and columns left … left + columns.
    std::vector<std::uint8_t> YCbCrBlocks(const RasterImage& picture, std::int32_t left,
        std::int32_t top, std::int32_t columns, std::int32_t rows, const YCbCrOptions& options)
    {
        // Blocks are always whole, even where the area ends inside one. An area of 5 by 3 with 2
        // by 2 blocks takes 3 * 2 blocks of 6 bytes, 36 in all.
        std::vector<std::uint8_t> out;
        for (std::int32_t y = top; y < top + rows; y += options.Down)
            for (std::int32_t x = left; x < left + columns; x += options.Across)
                AppendYCbCrBlock(picture, x, y, options, out);
        return out;
    }

} // namespace

// Lays out the subsampled samples itself and gives libtiff finished strips or tiles, so the stored
// values are known exactly; TiffFile's YCbCr kind leaves them to the JPEG codec.
Bytes YCbCrTiff(const RasterImage& picture, const YCbCrOptions& options)
{
    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("fixture", "w", &file, MemoryRead, MemoryWrite, MemorySeek,
        MemoryClose, MemorySize, MemoryMap, MemoryUnmap);
    if (!tiff)
        throw std::runtime_error("libtiff could not start writing");
    const std::int32_t width = picture.Width();
    const std::int32_t height = picture.Height();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    // libtiff computes the size of strips and tiles from the subsampling, so this must be set
    // before any data is written.
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, options.Across, options.Down);
    TIFFSetField(
        tiff, TIFFTAG_COMPRESSION, options.Deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (options.Orientation != ORIENTATION_TOPLEFT)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.Orientation);
    // Once a write fails, the && skips the remaining ones. The loops still run out, the handle is
    // closed in one place, and only then is the exception thrown.
    bool written = true;
    if (options.TileSize) {
        const auto size = static_cast<std::int32_t>(options.TileSize);
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, options.TileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, options.TileSize);
        for (std::int32_t top = 0; top < height; top += size)
            for (std::int32_t left = 0; left < width; left += size) {
                // Tiles are always full size, so the part beyond the picture is filled with
                // repeated edge pixels.
                std::vector<std::uint8_t> tile
                    = YCbCrBlocks(picture, left, top, size, size, options);
                // Tiles count along each row, then down. A picture 100 wide has 4 tiles of 32
                // across, so the tile at (32, 32) is number 5.
                const std::uint32_t index = TIFFComputeTile(
                    tiff, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 0, 0);
                written = written
                    && TIFFWriteEncodedTile(
                           tiff, index, tile.data(), static_cast<tmsize_t>(tile.size()))
                        >= 0;
            }
    } else {
        // Zero again means a single strip. Otherwise the number should be a multiple of Down, so
        // that each strip but the last ends with a whole block.
        const auto rows = static_cast<std::int32_t>(
            options.RowsPerStrip ? options.RowsPerStrip : static_cast<std::uint32_t>(height));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rows));
        for (std::int32_t top = 0; top < height; top += rows) {
            // The last strip holds only the rows that remain: 50 rows in strips of 16 leave 2.
            std::vector<std::uint8_t> strip
                = YCbCrBlocks(picture, 0, top, width, std::min(rows, height - top), options);
            written = written
                && TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(top / rows), strip.data(),
                       static_cast<tmsize_t>(strip.size()))
                    >= 0;
        }
    }
    written = written && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("libtiff could not write the YCbCr page");
    return file.bytes;
}

// Gives libtiff's own conversion of a page as colours by row and column, the same form as
// PixelColours, so the two can be compared directly.
std::vector<std::vector<std::int32_t>> LibtiffRgbaColours(std::span<const std::uint8_t> tiff)
{
    MemoryFile file;
    file.bytes.assign(tiff.begin(), tiff.end());
    // The m in the mode turns memory mapping off, so reads go through MemoryRead.
    TIFF* handle = TIFFClientOpen("fixture", "rm", &file, MemoryRead, MemoryWrite, MemorySeek,
        MemoryClose, MemorySize, MemoryMap, MemoryUnmap);
    if (!handle)
        throw std::runtime_error("libtiff cannot open the page");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(handle, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(handle, TIFFTAG_IMAGELENGTH, &height);
    // Widened before multiplying, so that the product is not cut to 32 bits.
    std::vector<std::uint32_t> rgba(std::size_t { width } * height);
    // Asks for the top row first whatever the page's orientation tag says. The last argument makes
    // libtiff stop at the first error instead of going on with damaged data.
    const bool read
        = TIFFReadRGBAImageOriented(handle, width, height, rgba.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(handle);
    if (!read)
        throw std::runtime_error("libtiff cannot convert the page");
    std::vector<std::vector<std::int32_t>> colours(height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = rgba[std::size_t { y } * width + x];
            const unsigned paper
                = 255 - TIFFGetA(pixel); // premultiplied: add the white let through
            // An alpha of 128 with a premultiplied red of 0 gives 127, half-transparent black on
            // white paper. The minimum catches sums that rounding carries past 255.
            auto over = [paper](unsigned c) { return std::min(255u, c + paper); };
            colours[y].push_back(static_cast<std::int32_t>(
                over(TIFFGetR(pixel)) | over(TIFFGetG(pixel)) << 8 | over(TIFFGetB(pixel)) << 16));
        }
    return colours;
}

// Builds all rows first, with the C++ containers they need, then sets up libpng and writes behind
// the jump. The structures are destroyed before any failure is thrown.
Bytes PngFile(const RasterImage& picture, const PngOptions& options)
{
    const int depth = options.BitDepth;
    const auto width = static_cast<std::size_t>(picture.Width());
    const Colours colours = options.Kind == PngKind::Palette ? ColoursOf(picture) : Colours {};
    int colourType = PNG_COLOR_TYPE_GRAY;
    unsigned channels = 1;
    switch (options.Kind) {
    case PngKind::Grey:
        break;
    case PngKind::GreyAlpha:
        colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        channels = 2;
        break;
    case PngKind::Palette:
        colourType = PNG_COLOR_TYPE_PALETTE;
        break;
    case PngKind::Rgb:
        colourType = PNG_COLOR_TYPE_RGB;
        channels = 3;
        break;
    case PngKind::Rgba:
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        channels = 4;
        break;
    }
    // The highest level at this depth: 1, 3 or 15 below 8 bits. It is used only for those depths.
    const unsigned maxLevel = (1u << depth) - 1;
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        // Whole bytes, rounded up, and zeroed for PutBits: 5 grey pixels of 2 bits take 2 bytes.
        std::vector<std::uint8_t> row((width * channels * static_cast<unsigned>(depth) + 7) / 8, 0);
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const auto i = static_cast<std::size_t>(x);
            const std::int32_t colour = Colour(picture, x, y);
            const Rgb rgb = RgbOf(colour);
            const std::uint8_t alpha = AlphaAt(options.Alpha, picture, x, y);
            std::vector<unsigned> samples;
            switch (options.Kind) {
            case PngKind::Grey:
                samples = { rgb.red };
                break;
            case PngKind::GreyAlpha:
                samples = { rgb.red, alpha };
                break;
            case PngKind::Palette:
                // Indices are stored as they are, never scaled, and continue skips the loop below.
                // The depth must be at most 8 and large enough for the highest index.
                PutBits(row, i, static_cast<unsigned>(depth), colours.index.at(colour));
                continue;
            case PngKind::Rgb:
                samples = { rgb.red, rgb.green, rgb.blue };
                break;
            case PngKind::Rgba:
                samples = { rgb.red, rgb.green, rgb.blue, alpha };
                break;
            }
            // Samples of a pixel lie side by side, so sample s of pixel i is number i * channels +
            // s. Below 8 bits the level is scaled with rounding: 128 at 2 bits gives (384 + 127) /
            // 255 = 2.
            for (std::size_t s = 0; s < samples.size(); ++s) {
                const std::size_t at = i * channels + s;
                if (depth == 16)
                    PutBig16(row, at, samples[s] * 257);
                else if (depth == 8)
                    row[at] = static_cast<std::uint8_t>(samples[s]);
                else
                    PutBits(
                        row, at, static_cast<unsigned>(depth), (samples[s] * maxLevel + 127) / 255);
            }
        }
        rows.push_back(std::move(row));
    }

    Bytes out;
    PngJob job { nullptr, nullptr, &out, {} };
    // The job is registered as the error pointer, through which PngWriteError finds its message
    // buffer.
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngWriteError, nullptr);
    job.info = png_create_info_struct(job.png);
    png_set_write_fn(job.png, &out, PngWriteData, PngFlush);
    // The header comes before the palette and transparency, whose meaning depends on the colour
    // type.
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(picture.Width()),
        static_cast<png_uint_32>(picture.Height()), depth, colourType,
        options.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    if (options.Kind == PngKind::Palette) {
        for (std::int32_t c : colours.list) {
            const Rgb rgb = RgbOf(c);
            palette.push_back({ rgb.red, rgb.green, rgb.blue });
        }
        png_set_PLTE(job.png, job.info, palette.data(), static_cast<int>(palette.size()));
        // PNG keeps the alpha of a palette picture per entry, not per pixel. Where pixels of one
        // colour differ in alpha, the last one scanned decides, so the plane should give each
        // colour a single alpha.
        if (!options.Alpha.empty()) {
            paletteAlpha.assign(palette.size(), 255);
            for (std::int32_t y = 0; y < picture.Height(); ++y)
                for (std::int32_t x = 0; x < picture.Width(); ++x)
                    paletteAlpha[colours.index.at(Colour(picture, x, y))]
                        = AlphaAt(options.Alpha, picture, x, y);
            png_set_tRNS(job.png, job.info, paletteAlpha.data(),
                static_cast<int>(paletteAlpha.size()), nullptr);
        }
    }
    // One grey level is marked as transparent. It is compared with the stored samples, so it is
    // given at the picture's bit depth: white at 4 bits is 15.
    if (options.TransparentGrey) {
        png_color_16 transparent {};
        transparent.gray = static_cast<png_uint_16>(*options.TransparentGrey);
        png_set_tRNS(job.png, job.info, nullptr, 0, &transparent);
    }
    if (options.PixelsPerMetre)
        png_set_pHYs(job.png, job.info, *options.PixelsPerMetre, *options.PixelsPerMetre,
            PNG_RESOLUTION_METER);
    // The pointers lead into the rows, which must not be changed or moved until the write is done.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    const bool ok = WritePngGuarded(&job, pointers.data());
    // Both structures are released whether or not the write succeeded. The message is in the job,
    // not in libpng's memory, so it can still be used below.
    png_destroy_write_struct(&job.png, &job.info);
    if (!ok)
        throw std::runtime_error(std::string("libpng could not write: ") + job.error);
    return out;
}

// Converts the picture to rows in the input colour space, then lets WriteJpegGuarded encode them.
// Grey takes the red channel alone.
Bytes JpegFile(const RasterImage& picture, const JpegOptions& options)
{
    const int components = options.Kind == JpegKind::Grey ? 1
        : options.Kind == JpegKind::Rgb                   ? 3
                                                          : 4;
    const J_COLOR_SPACE space = options.Kind == JpegKind::Grey ? JCS_GRAYSCALE
        : options.Kind == JpegKind::Rgb                        ? JCS_RGB
                                                               : JCS_CMYK;
    std::vector<std::vector<JSAMPLE>> rows;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::vector<JSAMPLE> row;
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const Rgb rgb = RgbOf(Colour(picture, x, y));
            if (options.Kind == JpegKind::Grey) {
                row.push_back(rgb.red);
            } else if (options.Kind == JpegKind::Rgb) {
                row.insert(row.end(), { rgb.red, rgb.green, rgb.blue });
            } else {
                // Ink without black: cyan is what red lacks, and so on.
                for (std::uint8_t c : { rgb.red, rgb.green, rgb.blue })
                    row.push_back(options.AdobeMarker ? c : static_cast<std::uint8_t>(255 - c));
                // With the Adobe marker the samples are stored inverted, 255 for no ink. White is
                // four times 255 with the marker and four times 0 without it.
                row.push_back(options.AdobeMarker ? 255 : 0);
            }
        }
        rows.push_back(std::move(row));
    }
    std::vector<JSAMPROW> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());

    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation fails
    // early.
    jpeg_compress_struct info {};
    JpegErrors errors {};
    // Must be set before jpeg_create_compress, which already reports its errors through it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegWriteError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegJob job { &info, &errors, &options, pointers.data(), &buffer, &size, picture.Width(),
        picture.Height(), components, space };
    const bool ok = WriteJpegGuarded(&job);
    // Releases libjpeg's own memory but not the output buffer, which belongs to the caller and is
    // freed below after copying.
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + (ok ? size : 0));
    std::free(buffer);
    if (!ok)
        throw std::runtime_error("libjpeg could not write");
    return out;
}

// Uses one colour table for the whole file, placed either in the screen description or in the
// image's own. The map and the file handle are released on each way out.
Bytes GifFile(const RasterImage& picture, const GifOptions& options)
{
    const Colours colours = ColoursOf(picture);
    // A GIF table has a power of two entries, at least 2. Five colours get a table of 8, whose
    // last three entries stay black.
    int tableSize = 2;
    while (static_cast<std::size_t>(tableSize) < colours.list.size())
        tableSize *= 2;
    std::vector<GifColorType> table(static_cast<std::size_t>(tableSize), GifColorType { 0, 0, 0 });
    for (std::size_t i = 0; i < colours.list.size(); ++i) {
        const Rgb c = RgbOf(colours.list[i]);
        table[i] = { c.red, c.green, c.blue };
    }
    // giflib copies the entries, so the map has to be freed separately from the vector.
    ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (!gif) {
        GifFreeMapObject(map);
        throw std::runtime_error("giflib could not start writing");
    }
    const int width = picture.Width();
    const int height = picture.Height();
    try {
        // Chosen before the screen description, with which the version is written. The control
        // block used for transparency belongs to the 89a version.
        EGifSetGifVersion(gif, true);
        GifRequire(
            EGifPutScreenDesc(gif, width, height, 8, 0, options.LocalColourTable ? nullptr : map),
            "write the screen");
        // A negative index means no transparency. The block applies to the image that follows it,
        // so it is written before the image description.
        if (options.TransparentIndex >= 0) {
            GraphicsControlBlock control {};
            control.TransparentColor = options.TransparentIndex;
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            GifRequire(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension),
                "write the control block");
        }
        GifRequire(EGifPutImageDesc(gif, 0, 0, width, height, options.Interlaced,
                       options.LocalColourTable ? map : nullptr),
            "write the image");
        // giflib stores lines in the order they are put, so interlacing is done here in four
        // passes. For a height of 10 the order is 0 8, 4, 2 6, 1 3 5 7 9.
        std::vector<int> order;
        if (options.Interlaced) {
            for (auto [from, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
                for (int y = from; y < height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < height; ++y)
                order.push_back(y);
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        for (int y : order) {
            for (int x = 0; x < width; ++x)
                line[static_cast<std::size_t>(x)]
                    = static_cast<GifPixelType>(colours.index.at(Colour(picture, x, y)));
            GifRequire(EGifPutLine(gif, line.data(), width), "write a line");
        }
        // The second frame covers the whole screen with black, or with index 0 if the picture has
        // no black. It has no table of its own and relies on the one in the screen description.
        if (options.SecondFrame) {
            const auto black = colours.index.find(Black);
            const auto ink
                = static_cast<GifPixelType>(black == colours.index.end() ? 0 : black->second);
            GifRequire(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), "write a frame");
            std::fill(line.begin(), line.end(), ink);
            for (int y = 0; y < height; ++y)
                GifRequire(EGifPutLine(gif, line.data(), width), "write a line");
        }
    } catch (...) {
        // Closing the file and freeing the map here keeps a failed call from leaking either, and
        // the first error is the one passed on.
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
        throw;
    }
    // Closing writes the byte that ends a GIF, so out is complete only now.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Kinds 1 to 3 are text and 4 to 6 binary, each trio in the order bitmap, grey, colour. Any other
// number is written like 6 under its own header.
Bytes NetpbmFile(
    const RasterImage& picture, int kind, std::uint32_t maxValue, const std::string& comment)
{
    std::string header = "P" + std::to_string(kind) + "\n";
    if (!comment.empty())
        header += "# " + comment + "\n";
    header += std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n";
    // Bitmaps have no maximum value in their header.
    if (kind != 1 && kind != 4)
        header += std::to_string(maxValue) + "\n";
    Bytes out(header.begin(), header.end());
    // Scales a level of 0 to 255 to the file's range with rounding: 128 with a maximum of 15 gives
    // 2047 / 255 = 8.
    auto scaled = [maxValue](unsigned level) { return (level * maxValue + 127) / 255; };
    auto text = [&out](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    // Samples take two bytes, high byte first, as soon as the maximum passes 255.
    auto raw = [&out, maxValue](unsigned v) {
        if (maxValue > 255)
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        // Made anew for each row, so it starts zeroed and each row of kind 4 begins on a whole
        // byte.
        std::vector<std::uint8_t> packed((static_cast<std::size_t>(picture.Width()) + 7) / 8, 0);
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const Rgb rgb = RgbOf(Colour(picture, x, y));
            const bool ink = IsInk(picture, x, y);
            switch (kind) {
            case 1:
                text(ink ? "1 " : "0 ");
                break;
            case 2:
                text(std::to_string(scaled(rgb.red)) + " ");
                break;
            case 3:
                text(std::to_string(scaled(rgb.red)) + " " + std::to_string(scaled(rgb.green)) + " "
                    + std::to_string(scaled(rgb.blue)) + " ");
                break;
            case 4:
                PutBits(packed, static_cast<std::size_t>(x), 1, ink ? 1 : 0);
                break;
            case 5:
                raw(scaled(rgb.red));
                break;
            default:
                raw(scaled(rgb.red));
                raw(scaled(rgb.green));
                raw(scaled(rgb.blue));
            }
        }
        // Binary grey and colour rows follow each other with nothing between them. A line break
        // there would be read as a sample.
        if (kind == 4)
            out.insert(out.end(), packed.begin(), packed.end());
        else if (kind <= 3)
            text("\n");
    }
    return out;
}

// blackIndex matters only for 1 bit per pixel, where it chooses which of the two palette entries
// is black.
Bytes BmpFile(const RasterImage& picture, int bitCount, int blackIndex)
{
    BitmapBuilder builder(picture.Width(), picture.Height(), bitCount);
    std::vector<std::uint32_t> values;
    if (bitCount == 1) {
        // The palette and the pixel values turn round together, so both choices show the same
        // picture with opposite stored bits.
        builder.Palette(blackIndex == 1 ? std::vector<std::int32_t> { White, Black }
                                        : std::vector<std::int32_t> { Black, White });
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                values.push_back(IsInk(picture, x, y) ? blackIndex : 1 - blackIndex);
    } else if (bitCount <= 8) {
        const Colours colours = ColoursOf(picture);
        // The picture's colours must fit the depth, at most 16 for 4 bits.
        builder.Palette(colours.list);
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                values.push_back(colours.index.at(Colour(picture, x, y)));
    } else {
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                values.push_back(static_cast<std::uint32_t>(Colour(picture, x, y)));
    }
    return builder.Pixels(std::move(values)).Build();
}

// Builds the image bodies first, because the directory in front of them must state the size and
// offset of each.
Bytes IconFile(int images, bool png)
{
    std::vector<Bytes> bodies;
    for (int i = 0; i < images; ++i) {
        if (png) {
            PngOptions options;
            options.Kind = PngKind::Rgba;
            bodies.push_back(PngFile(RasterImage::Blank(16, 16, 24), options));
            continue;
        }
        // A 32-bit colour bitmap over an AND mask; the header's height counts both.
        Bytes body;
        // A 40-byte header for 16 by 16 pixels: the height is 32 for colour and mask together, and
        // the image size is 1024 + 64 = 1088 bytes.
        Put32(body, 40);
        Put32(body, 16);
        Put32(body, 32);
        Put16(body, 1);
        Put16(body, 32);
        Put32(body, 0);
        Put32(body, 16 * 16 * 4 + 16 * 4);
        for (int k = 0; k < 4; ++k)
            Put32(body, 0);
        // Sets colour and alpha bytes alike to 0x80, so each pixel is a half-transparent grey.
        body.resize(body.size() + 16 * 16 * 4, 0x80);
        // A mask row of 16 bits is padded from 2 bytes to 4. Zero bits hide no pixel.
        body.resize(body.size() + 16 * 4, 0);
        bodies.push_back(std::move(body));
    }
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(images));
    // The first body follows the 6-byte header and 16 bytes of directory per image. With two
    // bitmaps they start at 38 and 38 + 1128 = 1166.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images);
    for (const Bytes& body : bodies) {
        out.insert(out.end(), { 16, 16, 0, 0 });
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(body.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(body.size());
    }
    for (const Bytes& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Writes the smallest useful drawing, one line, with sizes counted in 16-bit words, as this format
// does. The optional placeable header goes in front of the ordinary one.
Bytes WindowsMetafile(bool placeable)
{
    Bytes records;
    auto record = [&records](unsigned function, std::vector<unsigned> parameters) {
        // The size covers the record's own 3 words of size and function: two parameters make 5,
        // none makes 3.
        Put32(records, static_cast<std::uint32_t>(3 + parameters.size()));
        Put16(records, function);
        for (unsigned p : parameters)
            Put16(records, p);
    };
    record(0x0214, { 10, 10 }); // move to (y, x)
    record(0x0213, { 90, 90 }); // line to
    record(0x0000, {}); // end of file
    Bytes out;
    if (placeable) {
        Bytes header;
        Put32(header, 0x9AC6CDD7);
        Put16(header, 0);
        for (unsigned v : { 0u, 0u, 100u, 100u })
            Put16(header, v);
        Put16(header, 1440);
        Put32(header, 0);
        // The checksum is the exclusive or of the ten words before it, so it can be computed only
        // when those are in place.
        unsigned checksum = 0;
        for (std::size_t i = 0; i < header.size(); i += 2)
            checksum ^= static_cast<unsigned>(header[i] | header[i + 1] << 8);
        Put16(header, checksum);
        out = header;
    }
    Put16(out, 1); // in memory
    Put16(out, 9); // header words
    Put16(out, 0x0300);
    // The file's size in words, without the placeable header: 18 header bytes and 26 of records
    // make 22.
    Put32(out, static_cast<std::uint32_t>((18 + records.size()) / 2));
    Put16(out, 0);
    // The largest record, in words, which is the 5 of the move and the line. A longer record would
    // have to raise it.
    Put32(out, 5);
    Put16(out, 0);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// The same single line as an enhanced metafile, whose sizes are in bytes and whose fields are
// mostly 32 bits wide.
Bytes EnhancedMetafile()
{
    Bytes records;
    auto record = [&records](std::uint32_t type, std::vector<std::uint32_t> parameters) {
        Put32(records, type);
        // Type and size take 8 bytes and each parameter 4, so two parameters make 16.
        Put32(records, static_cast<std::uint32_t>(8 + 4 * parameters.size()));
        for (std::uint32_t p : parameters)
            Put32(records, p);
    };
    record(27, { 10, 10 }); // move to
    record(54, { 90, 90 }); // line to
    // The last parameter repeats the record's own size, 8 + 12 = 20, as this format ends.
    record(14, { 0, 16, 20 }); // end of file
    Bytes out;
    Put32(out, 1); // header record
    Put32(out, 88);
    for (std::uint32_t v : { 0u, 0u, 100u, 100u, 0u, 0u, 2645u, 2645u })
        Put32(out, v);
    Put32(out, 0x464D4520);
    Put32(out, 0x10000);
    // The whole file in bytes, then the number of records with the header among them: 88 + 16 + 16
    // + 20 = 140, in 4 records. Both change if a record is added.
    Put32(out, static_cast<std::uint32_t>(88 + records.size()));
    Put32(out, 4);
    Put16(out, 1);
    Put16(out, 0);
    for (std::uint32_t v : { 0u, 0u, 0u, 1920u, 1080u, 508u, 286u })
        Put32(out, v);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// Indexed by row and then column, so a test can compare two pictures of different depths in one
// step.
std::vector<std::vector<std::int32_t>> PixelColours(const RasterImage& picture)
{
    std::vector<std::vector<std::int32_t>> rows;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        rows.emplace_back();
        for (std::int32_t x = 0; x < picture.Width(); ++x)
            rows.back().push_back(ColourAt(picture, x, y));
    }
    return rows;
}

// All other options keep their defaults, and the caller can still change them on the copy
// returned.
PngOptions PngOf(PngKind kind)
{
    PngOptions options;
    options.Kind = kind;
    return options;
}

TiffOptions TiffOf(TiffKind kind, TiffCompression compression)
{
    TiffOptions options;
    options.Kind = kind;
    options.Compression = compression;
    return options;
}

} // namespace rastrel::test
