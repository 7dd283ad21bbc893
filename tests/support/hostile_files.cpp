#include "support/hostile_files.h"

#include "support/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace rastrel::test {
namespace {

    // A JPEG stream of 16 x 16 pixels whose frame header claims `side` x `side`.
    Bytes JpegClaiming(std::uint16_t side, JpegKind kind, bool progressive, bool arithmetic)
    {
        std::mt19937 rng(side);
        JpegOptions options;
        options.Kind = kind;
        options.Progressive = progressive;
        options.Arithmetic = arithmetic;
        return WithJpegSize(JpegFile(RandomPicture(rng, 16, 16), options), side, side);
    }

    // One strip of such a stream, YCbCr or grey, for a page of `side` x `side`.
    Bytes JpegInTiff(std::uint16_t side, bool grey, bool progressive, bool arithmetic)
    {
        const Bytes stream
            = JpegClaiming(side, grey ? JpegKind::Grey : JpegKind::Rgb, progressive, arithmetic);
        return OneStripTiff({ .width = side,
                                .height = side,
                                .bitsPerSample = 8,
                                .samplesPerPixel = grey ? 1u : 3u,
                                .photometric = grey ? 1u : 6u },
            7, stream);
    }

    // A run-length bitmap of `width` x `height` at 8 bits (index 0 white, 1 black) whose stream
    // jumps down the sheet `step` rows at a time, drawing a line of 200 pixels after each jump.
    Bytes JumpingBitmap(std::uint32_t width, std::uint32_t height, std::uint8_t step)
    {
        Bytes stream;
        for (std::uint32_t row = 0; row + step < height; row += step)
            stream.insert(stream.end(), { 0, 2, 50, step, 200, 1 });
        stream.insert(stream.end(), { 0, 1 });
        Bytes file = { 'B', 'M' };
        Append(file, static_cast<std::uint32_t>(14 + 40 + 8 + stream.size()), 4, Order::Little);
        Append(file, 0, 4, Order::Little);
        Append(file, 14 + 40 + 8, 4, Order::Little);
        for (const std::uint32_t field : { 40u, width, height })
            Append(file, field, 4, Order::Little);
        Append(file, 1, 2, Order::Little);
        Append(file, 8, 2, Order::Little);
        for (const std::uint32_t field :
            { 1u, static_cast<std::uint32_t>(stream.size()), 2835u, 2835u, 2u, 0u })
            Append(file, field, 4, Order::Little);
        Append(file, 0xFFFFFF, 4, Order::Little);
        Append(file, 0, 4, Order::Little);
        file.insert(file.end(), stream.begin(), stream.end());
        return file;
    }

} // namespace

void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int width, Order order)
{
    const auto count = static_cast<std::size_t>(width);
    bytes.resize(std::max(bytes.size(), at + count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t shift = 8 * (order == Order::Big ? count - 1 - i : i);
        bytes[at + i] = static_cast<std::uint8_t>(value >> shift);
    }
}

void Append(Bytes& bytes, std::uint32_t value, int width, Order order)
{
    Put(bytes, bytes.size(), value, width, order);
}

Bytes TiffAround(const Bytes& data, const std::vector<TiffTag>& tags)
{
    Bytes bytes = { 'I', 'I', 42, 0 };
    const std::size_t directory = 8 + (data.size() + 1) / 2 * 2; // on a word boundary
    Append(bytes, static_cast<std::uint32_t>(directory), 4, Order::Little);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.resize(directory, 0);
    Append(bytes, static_cast<std::uint32_t>(tags.size()), 2, Order::Little);
    for (const TiffTag& t : tags) {
        Append(bytes, t.tag, 2, Order::Little);
        Append(bytes, 4, 2, Order::Little); // LONG
        Append(bytes, 1, 4, Order::Little);
        Append(bytes, t.value, 4, Order::Little);
    }
    Append(bytes, 0, 4, Order::Little);
    return bytes;
}

Bytes OneStripTiff(const TiffPage& page, std::uint32_t compression, const Bytes& data)
{
    return TiffAround(data,
        { { 256, page.width }, { 257, page.height }, { 258, page.bitsPerSample },
            { 259, compression }, { 262, page.photometric }, { 273, 8 },
            { 277, page.samplesPerPixel }, { 278, page.height },
            { 279, static_cast<std::uint32_t>(data.size()) } });
}

Bytes Deflated(std::size_t bytes, std::uint8_t value)
{
    const Bytes raw(bytes, value);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress");
    packed.resize(size);
    return packed;
}

Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height)
{
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const std::uint8_t marker = jpeg[at + 1];
        // Every start of frame, Huffman and arithmetic; C4, C8 and CC are other markers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC) {
            Put(jpeg, at + 5, height, 2, Order::Big);
            Put(jpeg, at + 7, width, 2, Order::Big);
            return jpeg;
        }
        at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    throw std::runtime_error("the JPEG stream has no frame header");
}

std::vector<HostileFile> HostileFiles()
{
    const std::string jpegTooShort
        = "not a readable JPEG picture (the file is too short for a picture of this size)";
    const std::string tiffJpegTooShort = "not a readable TIFF picture (the JPEG data of strip 0 is "
                                         "too short for a picture of its size)";
    constexpr bool grey = true;
    constexpr bool progressive = true;
    constexpr bool arithmetic = true;
    const TiffPage bilevel { .width = 65536, .height = 65535 };
    const TiffPage ycbcr {
        .width = 32768, .height = 32768, .bitsPerSample = 8, .samplesPerPixel = 3, .photometric = 6
    };
    const Bytes tile = Deflated(1000, 255);
    return {
        // Arithmetic coding lets a scan end early and go on from zero bits: libjpeg reserved the
        // coefficients of every block (8.2 GB at 65500 x 65500) before the data ran out, or made
        // the whole picture up from a single scan.
        { "ArithmeticProgressiveJpegOfTheLargestFrame", "jpg",
            JpegClaiming(65500, JpegKind::Grey, progressive, arithmetic), jpegTooShort },
        { "ArithmeticProgressiveJpeg", "jpg",
            JpegClaiming(16384, JpegKind::Grey, progressive, arithmetic), jpegTooShort },
        { "ArithmeticProgressiveCmykJpeg", "jpg",
            JpegClaiming(16384, JpegKind::Cmyk, progressive, arithmetic), jpegTooShort },
        { "ProgressiveCmykJpeg", "jpg",
            JpegClaiming(16384, JpegKind::Cmyk, progressive, !arithmetic), jpegTooShort },
        { "ArithmeticJpegOfOneScan", "jpg",
            JpegClaiming(16384, JpegKind::Rgb, !progressive, arithmetic), jpegTooShort },
        // JPEG data in a TIFF strip: libtiff's RGBA conversion took the whole strip at 32 bits a
        // pixel, and libjpeg made up what the data lacked without a word to libtiff.
        { "JpegInTiff", "tif", JpegInTiff(32700, !grey, !progressive, !arithmetic),
            "not a readable TIFF picture (Corrupt JPEG data: premature end of data segment)" },
        { "GreyJpegInTiff", "tif", JpegInTiff(32700, grey, !progressive, !arithmetic),
            "not a readable TIFF picture (Corrupt JPEG data: premature end of data segment)" },
        { "ProgressiveJpegInTiff", "tif", JpegInTiff(32700, !grey, progressive, !arithmetic),
            tiffJpegTooShort },
        { "ArithmeticProgressiveJpegInTiff", "tif",
            JpegInTiff(32700, !grey, progressive, arithmetic), tiffJpegTooShort },
        { "ArithmeticJpegInTiff", "tif", JpegInTiff(32700, grey, !progressive, arithmetic),
            tiffJpegTooShort },
        // 3 MB of deflated paper in a page of 2^32 pixels: the cleanup's planes were reserved
        // whole (1 GB) when the page began.
        { "DeflatedBilevelStrip", "tif", OneStripTiff(bilevel, 8, Deflated(3 << 20, 0)),
            "not a readable TIFF picture (Not enough data at scanline 384 (short 8192 bytes))" },
        // Raw YCbCr goes through libtiff's RGBA conversion, which decoded the whole strip.
        { "DeflatedYCbCrStrip", "tif", OneStripTiff(ycbcr, 8, Deflated(3000, 128)),
            "not a readable TIFF picture (Not enough data at scanline 0 (short 1045576 bytes))" },
        // A tile of a gigabyte was reserved, and a row of such tiles, before it was decoded.
        { "OneTileOfAGigabyte", "tif",
            TiffAround(tile,
                { { 256, 32768 }, { 257, 32768 }, { 258, 8 }, { 259, 8 }, { 262, 1 }, { 277, 1 },
                    { 322, 32768 }, { 323, 32768 }, { 324, 8 },
                    { 325, static_cast<std::uint32_t>(tile.size()) } }),
            "not a readable TIFF picture (Not enough data at scanline 0 (short 1047576 bytes))" },
        // Eight bytes of blank fax rows for a page of 131000: libtiff only warned of the early
        // end and gave white rows for the rest.
        { "FaxStripCutShort", "tif",
            OneStripTiff({ .width = 32768, .height = 131000 }, 4, Bytes(8, 0xFF)),
            "not a readable TIFF picture (Premature EOF at line 64 of strip 0 (x 0))" },
    };
}

std::vector<HostileFile> BigSheetFiles()
{
    return {
        { "JumpingRunLengthBitmap", "bmp", JumpingBitmap(65536, 65535, 255), "" },
    };
}

} // namespace rastrel::test
