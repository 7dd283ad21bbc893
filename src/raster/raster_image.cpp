/*
 * Holds a picture as top-down rows padded to multiples of 4 bytes, or as a run-length encoded
 * stream kept as it came. Encoded walks a stream once to check it before an image exists; Decode
 * and SetPixelFormat24 later walk the same bytes again with sinks that write indices or colours.
 * While compression_ is not None, pixels_ holds the stream but stride_ and bitCount_ already
 * describe the decoded rows, so GetPixels and SetPixels refuse until a conversion. A conversion
 * replaces pixels_ last, so a failure midway leaves the picture unchanged.
 */
#include "raster/raster_image.h"

#include "common/error.h"
#include "common/work_pool.h"
#include "raster/picture_limits.h"
#include "raster/rle_walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <system_error>
#include <thread>

namespace rastrel {
namespace {

    bool IsRasterDepth(int bitCount)
    {
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
    }

    std::span<const std::uint8_t> BytesOf(const PixelBytes& bytes)
    {
        return { bytes.data(), bytes.size() };
    }

    int DepthOf(Compression compression) { return compression == Compression::Rle4 ? 4 : 8; }

    // The pixel storage of `height` rows of `stride` bytes, for a picture within the picture
    // limits. The product is formed only after the division test, so no size from a file can
    // wrap it.
    std::size_t CheckedPixelBytes(
        std::int32_t width, std::int32_t height, int bitCount, std::size_t stride)
    {
        // Dividing the cap instead of multiplying keeps the test itself from wrapping, and height
        // > 0 guards against division by zero. Callers refuse negative sizes first, since the
        // casts would turn them into huge numbers.
        if (height > 0 && stride > MaxPixelBytes / static_cast<std::uint64_t>(height))
            throw Error("picture too large (" + std::to_string(width) + " x "
                + std::to_string(height) + " pixels at " + std::to_string(bitCount)
                + " bits per pixel)");
        if (const auto refusal = PictureSizeRefusal(
                static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
            throw Error(*refusal);
        return stride * static_cast<std::size_t>(height);
    }

    void CheckPalette(const std::vector<std::int32_t>& palette)
    {
        if (palette.size() > 256)
            throw Error("a palette holds at most 256 colours");
    }

    // Blue, green, red bytes of every palette index, as 24-bit pixels store them; indices past the
    // palette give black.
    using ColourTable = std::array<std::array<std::uint8_t, 3>, 256>;

    ColourTable MakeColourTable(const std::vector<std::int32_t>& palette)
    {
        ColourTable table {};
        for (std::size_t i = 0; i < palette.size() && i < table.size(); ++i) {
            // Palette colours carry red in the low byte and blue in bits 16 to 23: 0x0000FF, pure
            // red, is stored as the bytes 00 00 FF. Higher bits are dropped.
            const auto colour = static_cast<std::uint32_t>(palette[i]);
            table[i] = { static_cast<std::uint8_t>(colour >> 16),
                static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour) };
        }
        return table;
    }

    // Zeroes everything after the last pixel of each row, so rows can be compared and scanned
    // word by word whatever a file left in its padding.
    void ClearRowPadding(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
        int bitCount, std::size_t stride)
    {
        const std::uint64_t usedBits = static_cast<std::uint64_t>(width) * bitCount;
        const std::size_t fullBytes = usedBits / 8;
        const unsigned tailBits = usedBits % 8;
        // With 10 pixels at 1 bit, usedBits is 10, fullBytes 1 and tailBits 2, so 0xFF00 >> 2
        // leaves 0xC0 in its low byte, which keeps the two leftmost pixels; clearing then starts
        // at byte 2 of the 4-byte row.
        const auto keepMask = static_cast<std::uint8_t>(0xFF00u >> tailBits);
        const std::size_t clearFrom = fullBytes + (tailBits ? 1 : 0);
        if (clearFrom == stride)
            return;
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
            if (tailBits)
                row[fullBytes] &= keepMask;
            std::memset(row + clearFrom, 0, stride - clearFrom);
        }
    }

    // Places the stream's rows into top-down storage.
    struct RowPlacer {
        std::uint8_t* pixels;
        std::size_t stride;
        std::int32_t height;
        bool topDown;

        std::uint8_t* RowOf(std::int64_t row) const
        {
            // For a bottom-up stream of 100 rows, row 0 lands at y 99 and row 99 at y 0. Nothing
            // is range-checked here, so the walk must pass rows from 0 to height - 1.
            const std::int64_t y = topDown ? row : height - 1 - row;
            return pixels + static_cast<std::size_t>(y) * stride;
        }
    };

    // Writes the stream at its own depth, 4 or 8 bits per pixel.
    struct IndexSink : RowPlacer {
        bool fourBit;

        void Run(std::int64_t row, std::int64_t x, unsigned count, std::uint8_t value)
        {
            PutRun(RowOf(row), fourBit, x, count, value);
        }

        void Literal(std::int64_t row, std::int64_t x, unsigned count, const std::uint8_t* source)
        {
            PutLiteral(RowOf(row), fourBit, x, count, source);
        }
    };

    // Writes the stream straight as 24-bit colours through the palette.
    struct ColourSink : RowPlacer {
        bool fourBit;
        const ColourTable* table;

        void Put(std::uint8_t* line, std::int64_t x, std::uint8_t index) const
        {
            std::memcpy(line + 3 * x, (*table)[index].data(), 3);
        }

        void Run(std::int64_t row, std::int64_t x, unsigned count, std::uint8_t value)
        {
            std::uint8_t* line = RowOf(row);
            // An RLE4 run alternates two indices, high nibble first: value 0x12 with count 5 gives
            // 1, 2, 1, 2, 1. At 8 bits both entries are the same index, so the loop needs no
            // branch on depth.
            const std::uint8_t pair[2] = { fourBit ? static_cast<std::uint8_t>(value >> 4) : value,
                fourBit ? static_cast<std::uint8_t>(value & 0x0F) : value };
            for (unsigned i = 0; i < count; ++i)
                Put(line, x + i, pair[i & 1]);
        }

        void Literal(std::int64_t row, std::int64_t x, unsigned count, const std::uint8_t* source)
        {
            std::uint8_t* line = RowOf(row);
            for (unsigned i = 0; i < count; ++i)
                Put(line, x + i, fourBit ? Nibble(source, i) : source[i]);
        }
    };

    // Every row of `pixels` set to `colour` in all its pixels (the padding stays 0).
    void FillColour(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
        std::size_t stride, const std::array<std::uint8_t, 3>& colour)
    {
        // Skipping black relies on the caller passing a zeroed buffer. Height 0 must leave too,
        // since there is no first row to write into.
        if (height == 0 || (colour[0] == 0 && colour[1] == 0 && colour[2] == 0))
            return;
        for (std::int32_t x = 0; x < width; ++x)
            std::memcpy(pixels.data() + 3 * static_cast<std::size_t>(x), colour.data(), 3);
        for (std::int32_t y = 1; y < height; ++y)
            std::memcpy(
                pixels.data() + static_cast<std::size_t>(y) * stride, pixels.data(), stride);
    }

    // Runs `work(firstRow, endRow)` over bands of rows, on several threads for a large picture:
    // writing a fresh buffer of gigabytes is bound by its first-touch page faults, and those scale
    // with cores. When no thread can be started, the remaining bands run here.
    template <class Work>
    void ForEachRowBand(std::int32_t height, std::size_t rowBytes, const Work& work)
    {
        // Below 16 MiB of target rows there is one band: bandRows equals the height, the loop
        // starts no helper and the work runs on the calling thread.
        constexpr std::uint64_t parallelFrom = 16u << 20;
        unsigned bands = std::clamp(WorkPool::EveryCore(), 1u, 8u);
        if (static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height)
            < parallelFrom)
            bands = 1;
        bands = std::min(bands, static_cast<unsigned>(std::max(height, 1)));
        // Rounding up covers the remainder: 10 rows in 4 bands give 3 rows a band, so helpers take
        // rows 3 to 5, 6 to 8 and 9, and this thread takes 0 to 2.
        const std::int32_t bandRows
            = static_cast<std::int32_t>((static_cast<unsigned>(height) + bands - 1) / bands);
        // Declared outside the try so that the destructors join the helpers on return, after the
        // first band is done here; they use `work` by reference and must not outlive it. An
        // exception leaving `work` on a helper would end the program.
        std::vector<std::jthread> helpers;
        std::int32_t next = bandRows;
        try {
            for (; next < height; next += bandRows)
                helpers.emplace_back(
                    [&work, next, end = std::min(height, next + bandRows)] { work(next, end); });
        } catch (const std::system_error&) {
            // `next` still names the first row of the band whose thread failed to start, so the
            // rows from there to the end run here while helpers already started go on with theirs.
            work(next, height);
        }
        work(0, std::min(height, bandRows));
    }

    // Converts packed rows of 1, 4 or 8 bits into 24-bit rows, padding included. Each source byte
    // indexes a table of the 8, 2 or 1 pixels it holds, already as colour bytes, so the inner loop
    // is one fixed-size copy per source byte.
    template <int BitCount>
    void ExpandIndexedRows(const std::uint8_t* source, std::size_t sourceStride,
        std::uint8_t* target, std::size_t targetStride, std::int32_t width, std::int32_t height,
        const ColourTable& colours)
    {
        constexpr unsigned perByte = 8 / BitCount;
        constexpr unsigned mask = (1u << BitCount) - 1;
        constexpr std::size_t chunk = 3 * perByte;
        std::vector<std::array<std::uint8_t, chunk>> byteTable(256);
        for (unsigned value = 0; value < 256; ++value) {
            for (unsigned i = 0; i < perByte; ++i) {
                // The leftmost pixel sits in the highest bits. At 4 bits the byte 0x1F gives index
                // 1 (shift 4) and then 15 (shift 0).
                const unsigned index = (value >> (8 - BitCount * (i + 1))) & mask;
                std::memcpy(&byteTable[value][3 * i], colours[index].data(), 3);
            }
        }
        const std::size_t fullBytes = static_cast<std::size_t>(width) / perByte;
        const std::size_t tailPixels = static_cast<std::size_t>(width) % perByte;
        const std::size_t padding = targetStride - 3 * static_cast<std::size_t>(width);
        ForEachRowBand(height, targetStride, [&](std::int32_t first, std::int32_t end) {
            for (std::int32_t y = first; y < end; ++y) {
                const std::uint8_t* in = source + static_cast<std::size_t>(y) * sourceStride;
                std::uint8_t* out = target + static_cast<std::size_t>(y) * targetStride;
                for (std::size_t b = 0; b < fullBytes; ++b, out += chunk)
                    std::memcpy(out, byteTable[in[b]].data(), chunk);
                if (tailPixels) {
                    // A partly used last byte gives just its leading pixels: 10 pixels at 1 bit
                    // are one full byte and 2 tail pixels, so 6 bytes are copied. A full chunk of
                    // 24 would run past the 32-byte row.
                    std::memcpy(out, byteTable[in[fullBytes]].data(), 3 * tailPixels);
                    out += 3 * tailPixels;
                }
                // SetPixelFormat24 hands over uninitialised storage, so the padding must be
                // written here as well; 10 pixels take 30 bytes of a 32-byte row and leave 2 to
                // clear.
                std::memset(out, 0, padding);
            }
        });
    }

    void ExpandIndexedRows(const std::uint8_t* source, std::size_t sourceStride,
        std::uint8_t* target, std::size_t targetStride, std::int32_t width, std::int32_t height,
        int bitCount, const ColourTable& colours)
    {
        switch (bitCount) {
        case 1:
            return ExpandIndexedRows<1>(
                source, sourceStride, target, targetStride, width, height, colours);
        case 4:
            return ExpandIndexedRows<4>(
                source, sourceStride, target, targetStride, width, height, colours);
        default:
            return ExpandIndexedRows<8>(
                source, sourceStride, target, targetStride, width, height, colours);
        }
    }

} // namespace

PixelBytes PixelBytes::Uninitialized(std::size_t size)
{
    PixelBytes bytes;
    bytes.raw_.reset(new std::uint8_t[size]);
    bytes.rawSize_ = size;
    return bytes;
}

PixelBytes::PixelBytes(const PixelBytes& other)
{
    // The bytes live either in raw_ or in vector_, and a copy keeps the form of its source.
    // Storage from Uninitialized has a non-null raw_ even at size 0, since new[] of zero elements
    // returns a non-null pointer.
    if (!other.raw_) {
        vector_ = other.vector_;
        return;
    }
    *this = Uninitialized(other.rawSize_);
    std::memcpy(raw_.get(), other.raw_.get(), rawSize_);
}

PixelBytes& PixelBytes::operator=(const PixelBytes& other)
{
    if (this != &other)
        *this = PixelBytes(other);
    return *this;
}

std::size_t RasterImage::StrideFor(std::int32_t width, int bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    // Widened to 64 bits before multiplying. 10 pixels at 24 bits make 240 bits, which round up to
    // 8 units of 32 bits, so 32 bytes; 1 pixel at 1 bit still takes 4 bytes.
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<unsigned>(bitCount);
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

RasterImage RasterImage::Blank(
    std::int32_t width, std::int32_t height, int bitCount, std::vector<std::int32_t> palette)
{
    if (width < 0 || height < 0)
        throw Error("a picture cannot have a negative size");
    if (!IsRasterDepth(bitCount))
        throw Error("unsupported depth of " + std::to_string(bitCount) + " bits per pixel");
    CheckPalette(palette);
    RasterImage image;
    image.stride_ = StrideFor(width, bitCount);
    image.pixels_ = PixelBytes(
        std::vector<std::uint8_t>(CheckedPixelBytes(width, height, bitCount, image.stride_), 0));
    image.width_ = width;
    image.height_ = height;
    image.bitCount_ = bitCount;
    image.palette_ = std::move(palette);
    return image;
}

RasterImage RasterImage::FromRows(std::int32_t width, std::int32_t height, int bitCount,
    std::vector<std::uint8_t> rows, std::vector<std::int32_t> palette)
{
    if (width < 0 || height < 0)
        throw Error("a picture cannot have a negative size");
    if (!IsRasterDepth(bitCount))
        throw Error("unsupported depth of " + std::to_string(bitCount) + " bits per pixel");
    CheckPalette(palette);
    const std::size_t stride = StrideFor(width, bitCount);
    // The size must match exactly, padding included, because ClearRowPadding then writes through
    // the buffer by stride and height without checks of its own.
    if (rows.size() != CheckedPixelBytes(width, height, bitCount, stride))
        throw Error("pixel rows do not match the picture size");
    ClearRowPadding(rows.data(), width, height, bitCount, stride);
    RasterImage image;
    image.width_ = width;
    image.height_ = height;
    image.bitCount_ = bitCount;
    image.stride_ = stride;
    image.palette_ = std::move(palette);
    image.pixels_ = PixelBytes(std::move(rows));
    return image;
}

RasterImage RasterImage::Encoded(std::int32_t width, std::int32_t height, Compression compression,
    bool topDown, std::vector<std::uint8_t> encoded, std::vector<std::int32_t> palette)
{
    if (compression == Compression::None)
        throw Error("an encoded picture needs RLE8 or RLE4 compression");
    if (width < 0 || height < 0)
        throw Error("a picture cannot have a negative size");
    CheckPalette(palette);
    const int bitCount = DepthOf(compression);
    const std::size_t stride = StrideFor(width, bitCount);
    // The decoded size is checked now so that decoding later cannot fail on it.
    CheckedPixelBytes(width, height, bitCount, stride);
    // The walk uses the size and compression that Decode and SetPixelFormat24 use later, so a
    // stream WalkRle throws on is refused before an image exists. It must come before `encoded` is
    // moved into pixels_.
    CheckOnlySink check;
    SpanBytes bytes(encoded);
    WalkRle(bytes, width, height, compression, check);

    RasterImage image;
    image.width_ = width;
    image.height_ = height;
    image.bitCount_ = bitCount;
    image.stride_ = stride;
    image.compression_ = compression;
    image.encodedTopDown_ = topDown;
    image.palette_ = std::move(palette);
    image.pixels_ = PixelBytes(std::move(encoded));
    return image;
}

void RasterImage::Decode()
{
    if (compression_ == Compression::None)
        return;
    // Pixels the stream skips keep index 0. The product needs no new check, since Encoded made it
    // with the same sizes.
    std::vector<std::uint8_t> decoded(stride_ * static_cast<std::size_t>(height_), 0);
    IndexSink sink { { decoded.data(), stride_, height_, encodedTopDown_ },
        compression_ == Compression::Rle4 };
    SpanBytes bytes(BytesOf(pixels_));
    WalkRle(bytes, width_, height_, compression_, sink);
    pixels_ = PixelBytes(std::move(decoded));
    compression_ = Compression::None;
}

void RasterImage::SetPixelFormat24()
{
    if (bitCount_ == 24)
        return;
    if (bitCount_ == 0) { // the empty raster of the default constructor
        bitCount_ = 24;
        return;
    }
    // A picture accepted at its own depth can still fail here, since an 8-bit one about triples
    // and a 1-bit one grows about 24 times.
    const std::size_t stride24 = StrideFor(width_, 24);
    // Checked before anything is allocated, so a failure leaves the picture as it was.
    const std::size_t bytes = CheckedPixelBytes(width_, height_, 24, stride24);
    const ColourTable colours = MakeColourTable(palette_);
    PixelBytes converted;
    if (compression_ != Compression::None) {
        std::vector<std::uint8_t> decoded(bytes, 0);
        // Pixels the stream skips get the colour of index 0, which is what Decode followed by a
        // conversion would give.
        FillColour(decoded, width_, height_, stride24, colours[0]);
        ColourSink sink { { decoded.data(), stride24, height_, encodedTopDown_ },
            compression_ == Compression::Rle4, &colours };
        SpanBytes stream(BytesOf(pixels_));
        WalkRle(stream, width_, height_, compression_, sink);
        converted = PixelBytes(std::move(decoded));
    } else {
        converted = PixelBytes::Uninitialized(bytes);
        ExpandIndexedRows(pixels_.data(), stride_, converted.data(), stride24, width_, height_,
            bitCount_, colours);
    }
    // From here on nothing reads the old bytes, so they can go. palette_ is left in place, and
    // GetColors goes on answering after the conversion.
    pixels_ = std::move(converted);
    stride_ = stride24;
    bitCount_ = 24;
    compression_ = Compression::None;
}

std::int32_t RasterImage::GetPixels(std::int32_t x, std::int32_t y) const
{
    if (compression_ != Compression::None)
        throw Error("cannot read a pixel of a run-length encoded picture before converting it");
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        throw Error("pixel (" + std::to_string(x) + ", " + std::to_string(y)
            + ") lies outside the picture");
    const std::uint8_t* row = Row(y);
    // At 1, 4 and 8 bits the result is a palette index, to be looked up through GetColors. At 1
    // bit, x = 10 reads byte 1 shifted right by 5, its third bit from the top.
    switch (bitCount_) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8:
        return row[x];
    default: {
        const std::uint8_t* pixel = row + 3 * static_cast<std::size_t>(x);
        // At 24 bits the result is a colour, not an index, in the order of the palette entries:
        // the hex bytes 10 20 30 give 0x102030.
        return pixel[2] | pixel[1] << 8 | pixel[0] << 16;
    }
    }
}

void RasterImage::SetPixels(std::int32_t x, std::int32_t y, std::int32_t color)
{
    if (compression_ != Compression::None)
        throw Error("cannot write a pixel of a run-length encoded picture");
    if (bitCount_ != 24)
        throw Error("pixels can be written only at 24 bits per pixel");
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        throw Error("pixel (" + std::to_string(x) + ", " + std::to_string(y)
            + ") lies outside the picture");
    std::uint8_t* pixel = Row(y) + 3 * static_cast<std::size_t>(x);
    // The reverse of GetPixels: blue goes first, from bits 16 to 23. The top byte of `color` is
    // dropped, so 0x7F102030 reads back as 0x102030.
    pixel[0] = static_cast<std::uint8_t>(color >> 16);
    pixel[1] = static_cast<std::uint8_t>(color >> 8);
    pixel[2] = static_cast<std::uint8_t>(color);
}

std::int32_t RasterImage::GetColors(std::int32_t i) const
{
    if (i < 0 || i > 255)
        throw Error("palette index " + std::to_string(i) + " outside 0 to 255");
    // An index past the palette gives 0, black, as MakeColourTable does, so looking a pixel up by
    // index and converting the picture to 24 bits agree.
    return static_cast<std::size_t>(i) < palette_.size() ? palette_[static_cast<std::size_t>(i)]
                                                         : 0;
}

} // namespace rastrel
