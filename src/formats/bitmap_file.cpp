#include "formats/bitmap_file.h"

#include "common/error.h"
#include "common/file_error.h"
#include "raster/picture_limits.h"
#include "raster/rle_walk.h"
#include "raster/row_sink.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    // The stream's `size` bytes read from a file as the walk goes.
    class ReaderBytes {
    public:
        ReaderBytes(ByteReader& reader, std::uint64_t size)
            : reader_(reader)
            , remaining_(size)
        {
        }
        std::uint64_t Remaining() const { return remaining_; }
        std::uint8_t Byte()
        {
            --remaining_;
            return reader_.Byte();
        }
        const std::uint8_t* Take(std::size_t count)
        {
            remaining_ -= count;
            return reader_.TakeAll(count).data();
        }

    private:
        ByteReader& reader_;
        std::uint64_t remaining_;
    };

    constexpr std::size_t FileHeaderBytes = 14;
    constexpr std::uint32_t CoreHeaderBytes = 12;
    constexpr std::uint32_t InfoHeaderBytes = 40;
    constexpr std::uint32_t V4HeaderBytes = 108;
    constexpr std::uint32_t V5HeaderBytes = 124;

    constexpr std::uint32_t BiRgb = 0;
    constexpr std::uint32_t BiRle8 = 1;
    constexpr std::uint32_t BiRle4 = 2;
    constexpr std::uint32_t BiBitfields = 3;

    [[noreturn]] void Malformed(const std::string& why)
    {
        throw Error("not a readable Windows bitmap (" + why + ")");
    }

    // The first bytes of the file, which hold every header field and the palette, and the
    // file's length, which every field is checked against.
    struct Head {
        std::span<const std::uint8_t> bytes;
        std::uint64_t size;

        std::uint8_t operator[](std::size_t at) const { return bytes[at]; }
    };

    // The headers and the largest palette end before this offset.
    constexpr std::size_t HeadBytes = 2048;

    std::uint16_t U16(const Head& file, std::size_t at)
    {
        return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
    }

    std::uint32_t U32(const Head& file, std::size_t at)
    {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16
            | static_cast<std::uint32_t>(file[at + 3]) << 24;
    }

    std::int32_t I32(const Head& file, std::size_t at)
    {
        return static_cast<std::int32_t>(U32(file, at));
    }

    // What the headers say, every field already checked against the file.
    struct Layout {
        std::uint32_t headerSize = 0;
        std::int32_t width = 0;
        std::int32_t height = 0; // rows, always positive
        bool topDown = false;
        int bitCount = 0;
        std::uint32_t compression = BiRgb;
        std::array<std::uint32_t, 3> masks {}; // red, green, blue; for 16 and 32 bits
        std::vector<std::int32_t> palette;
        std::size_t pixelOffset = 0;
        std::uint64_t pixelBytes = 0; // the stored rows, or the run-length stream
        std::int32_t xPelsPerMeter = 0;
        std::int32_t yPelsPerMeter = 0;
        std::uint32_t colorCount = 0; // the header's field; 0 in a 12-byte header
    };

    // Both flavours read the 108- and 124-byte headers as the 40-byte one they begin with: the
    // masks sit where a 40-byte header's would follow it, the colour-space fields are ignored.
    bool HeaderSizeAccepted(std::uint32_t size)
    {
        return size == CoreHeaderBytes || size == InfoHeaderBytes || size == V4HeaderBytes
            || size == V5HeaderBytes;
    }

    bool CompressionFits(std::uint32_t compression, int bitCount)
    {
        switch (compression) {
        case BiRgb:
            return true;
        case BiRle8:
            return bitCount == 8;
        case BiRle4:
            return bitCount == 4;
        case BiBitfields:
            return bitCount == 16 || bitCount == 32;
        default:
            return false;
        }
    }

    void ReadHeader(const Head& file, Layout& layout)
    {
        if (file.size < 2 || file[0] != 'B' || file[1] != 'M')
            Malformed("bad magic");
        if (file.size < FileHeaderBytes + 4)
            Malformed("file shorter than its headers");
        layout.headerSize = U32(file, FileHeaderBytes);
        if (!HeaderSizeAccepted(layout.headerSize))
            Malformed("unsupported information header size " + std::to_string(layout.headerSize));
        if (file.size < FileHeaderBytes + layout.headerSize)
            Malformed("file shorter than its headers");

        std::int32_t storedHeight = 0;
        if (layout.headerSize == CoreHeaderBytes) {
            layout.width = U16(file, 18);
            storedHeight = U16(file, 20);
            layout.bitCount = U16(file, 24);
            if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8
                && layout.bitCount != 24)
                Malformed("unsupported bit count " + std::to_string(layout.bitCount));
        } else {
            layout.width = I32(file, 18);
            storedHeight = I32(file, 22);
            layout.bitCount = U16(file, 28);
            layout.compression = U32(file, 30);
            layout.xPelsPerMeter = I32(file, 38);
            layout.yPelsPerMeter = I32(file, 42);
            layout.colorCount = U32(file, 46);
            const int bits = layout.bitCount;
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
                Malformed("unsupported bit count " + std::to_string(bits));
            if (!CompressionFits(layout.compression, bits))
                Malformed("unsupported compression " + std::to_string(layout.compression) + " at "
                    + std::to_string(bits) + " bits per pixel");
        }

        if (layout.width <= 0)
            Malformed("width " + std::to_string(layout.width) + " is not above 0");
        if (storedHeight == 0)
            Malformed("height is 0");
        if (storedHeight == std::numeric_limits<std::int32_t>::min())
            Malformed("height out of range");
        layout.topDown = storedHeight < 0;
        layout.height = layout.topDown ? -storedHeight : storedHeight;
    }

    void ReadMasks(const Head& file, Layout& layout)
    {
        if (layout.bitCount == 16)
            layout.masks = { 0x7C00, 0x03E0, 0x001F };
        else if (layout.bitCount == 32)
            layout.masks = { 0xFF0000, 0x00FF00, 0x0000FF };
        if (layout.compression != BiBitfields)
            return;
        // The masks follow a 40-byte header and sit inside the larger ones, at the same file
        // offset.
        const std::size_t at = FileHeaderBytes + InfoHeaderBytes;
        if (file.size < at + 12)
            Malformed("colour masks past the end of the file");
        for (std::size_t i = 0; i < 3; ++i) {
            layout.masks[i] = U32(file, at + 4 * i);
            if (layout.masks[i] == 0)
                Malformed("a colour mask is 0");
        }
    }

    void ReadPalette(const Head& file, Layout& layout)
    {
        const bool core = layout.headerSize == CoreHeaderBytes;
        std::uint64_t count = layout.colorCount;
        if (count == 0)
            count = layout.bitCount <= 8 ? std::uint64_t { 1 } << layout.bitCount : 0;
        // Entries past 256 cannot be indexed; the pixels are found through the offset field anyway.
        count = std::min<std::uint64_t>(count, 256);
        const std::size_t entryBytes = core ? 3 : 4;
        std::size_t at = FileHeaderBytes + layout.headerSize;
        if (layout.headerSize == InfoHeaderBytes && layout.compression == BiBitfields)
            at += 12;
        if (file.size < at || (file.size - at) / entryBytes < count)
            Malformed("palette past the end of the file");
        layout.palette.resize(count);
        for (std::size_t i = 0; i < count; ++i, at += entryBytes)
            layout.palette[i] = file[at + 2] | file[at + 1] << 8 | file[at] << 16;
    }

    void LocatePixels(const Head& file, Layout& layout)
    {
        const std::uint32_t offset = U32(file, 10);
        if (offset > file.size)
            Malformed("pixel data offset past the end of the file");
        layout.pixelOffset = offset;
        const std::uint64_t available = file.size - offset;

        const bool encoded = layout.compression == BiRle8 || layout.compression == BiRle4;
        const int outputBits = layout.bitCount > 8 ? 24 : layout.bitCount;
        const std::size_t outputStride = RasterImage::StrideFor(layout.width, outputBits);
        if (outputStride > MaxPixelBytes / static_cast<std::uint64_t>(layout.height))
            Malformed("picture too large (" + std::to_string(layout.width) + " x "
                + std::to_string(layout.height) + " pixels at " + std::to_string(layout.bitCount)
                + " bits per pixel)");
        // Run-length data may leave any part of the picture unwritten, so a file of a few bytes
        // can claim any size: only the picture limit bounds what decoding it will take.
        CheckPictureSize(static_cast<std::uint64_t>(layout.width),
            static_cast<std::uint64_t>(layout.height), "Windows bitmap");

        if (encoded) {
            // The image-size field bounds the stream when it is set; a value past the end of the
            // file is cut to the file, and the walk then finds any run that needs the missing
            // bytes.
            const std::uint32_t imageSize = U32(file, 34);
            layout.pixelBytes
                = imageSize == 0 ? available : std::min<std::uint64_t>(imageSize, available);
            return;
        }
        const std::size_t stride = RasterImage::StrideFor(layout.width, layout.bitCount);
        if (stride > available / static_cast<std::uint64_t>(layout.height))
            Malformed("pixel data past the end of the file");
        layout.pixelBytes = stride * static_cast<std::size_t>(layout.height);
    }

    // One colour channel of a 16- or 32-bit pixel: the mask, and the shift that puts its top bit at
    // bit 7 (negative: a shift to the left).
    struct Channel {
        std::uint32_t mask;
        int shift;

        explicit Channel(std::uint32_t channelMask)
            : mask(channelMask)
            , shift(31 - std::countl_zero(channelMask) - 7)
        {
        }

        std::uint8_t From(std::uint32_t pixel) const
        {
            const std::uint32_t value = pixel & mask;
            return static_cast<std::uint8_t>(shift >= 0 ? value >> shift : value << -shift);
        }
    };

    // Every row of an uncompressed file, in file order, straight from the reader's window.
    void DeliverStoredRows(ByteReader& reader, const Layout& layout, RowSink& sink)
    {
        const std::size_t stride = RasterImage::StrideFor(layout.width, layout.bitCount);
        for (std::int32_t r = 0; r < layout.height; ++r)
            sink.Row(layout.topDown ? r : layout.height - 1 - r, reader.TakeAll(stride).data());
    }

    static_assert(
        std::endian::native == std::endian::little, "pixels are moved as little-endian words");

    // A 32-bit row with the usual masks (blue, green, red bytes, then an unused one) as 24 bits:
    // two pixels per 64-bit word, the eight bytes written overlapping the next two pixels'.
    void PackedBgrxToBgr(const std::uint8_t* in, std::int32_t width, std::uint8_t* out)
    {
        std::int32_t x = 0;
        for (; x + 2 <= width; x += 2, in += 8, out += 6) {
            std::uint64_t two;
            std::memcpy(&two, in, 8);
            two = (two & 0xFFFFFF) | (two >> 8 & 0xFFFFFF000000);
            std::memcpy(out, &two, 8);
        }
        if (x < width)
            std::memcpy(out, in, 3);
    }

    // 16- and 32-bit rows become 24-bit rows through their colour masks.
    void DeliverMaskedRows(ByteReader& reader, const Layout& layout, RowSink& sink)
    {
        const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]);
        const std::size_t bytesPerPixel = static_cast<std::size_t>(layout.bitCount / 8);
        const std::size_t sourceStride = RasterImage::StrideFor(layout.width, layout.bitCount);
        const bool usualMasks = bytesPerPixel == 4 && layout.masks[0] == 0xFF0000
            && layout.masks[1] == 0x00FF00 && layout.masks[2] == 0x0000FF;
        // Two bytes more than a row, for the overlapping stores of the usual masks.
        std::vector<std::uint8_t> line(RasterImage::StrideFor(layout.width, 24) + 2, 0);
        for (std::int32_t r = 0; r < layout.height; ++r) {
            const std::uint8_t* in = reader.TakeAll(sourceStride).data();
            std::uint8_t* out = line.data();
            if (usualMasks) {
                PackedBgrxToBgr(in, layout.width, out);
            } else {
                for (std::int32_t x = 0; x < layout.width; ++x, in += bytesPerPixel, out += 3) {
                    std::uint32_t pixel = in[0] | in[1] << 8;
                    if (bytesPerPixel == 4)
                        pixel |= in[2] << 16 | static_cast<std::uint32_t>(in[3]) << 24;
                    out[0] = blue.From(pixel);
                    out[1] = green.From(pixel);
                    out[2] = red.From(pixel);
                }
            }
            sink.Row(layout.topDown ? r : layout.height - 1 - r, line.data());
        }
    }

    Compression CompressionOf(const Layout& layout)
    {
        return layout.compression == BiRle8 ? Compression::Rle8
            : layout.compression == BiRle4  ? Compression::Rle4
                                            : Compression::None;
    }

    Layout ReadLayout(ByteSource& source)
    {
        // The length is asked for once: the head and every check below must agree on it.
        const std::uint64_t size = source.Size();
        std::vector<std::uint8_t> head(
            static_cast<std::size_t>(std::min<std::uint64_t>(size, HeadBytes)));
        const std::size_t wanted = head.size();
        head.resize(source.ReadAt(0, head));
        // A file that became shorter than its first bytes is taken as it is now.
        const Head file { head, head.size() < wanted ? head.size() : size };
        Layout layout;
        ReadHeader(file, layout);
        ReadMasks(file, layout);
        ReadPalette(file, layout);
        LocatePixels(file, layout);
        return layout;
    }

    BitmapInfo InfoOf(const Layout& layout)
    {
        return { layout.headerSize, layout.bitCount, layout.compression, layout.topDown,
            layout.xPelsPerMeter, layout.yPelsPerMeter };
    }

    // The run-length stream as the raster image keeps it.
    RasterImage EncodedImage(ByteSource& source, Layout& layout)
    {
        std::vector<std::uint8_t> stream(static_cast<std::size_t>(layout.pixelBytes));
        if (source.ReadAt(layout.pixelOffset, stream) != stream.size())
            Malformed("pixel data past the end of the file");
        return RasterImage::Encoded(layout.width, layout.height, CompressionOf(layout),
            layout.topDown, std::move(stream), std::move(layout.palette));
    }

    RasterImage Parse(ByteSource& source, BitmapFlavour flavour, BitmapInfo* info)
    {
        Layout layout = ReadLayout(source);
        RasterImage image;
        if (flavour == BitmapFlavour::RasterImage && CompressionOf(layout) != Compression::None) {
            image = EncodedImage(source, layout);
        } else {
            RasterSink sink;
            static_cast<void>(ReadBitmapRows(source, sink, EncodedRows::Deliver));
            image = sink.Take();
        }
        if (info)
            *info = InfoOf(layout);
        return image;
    }

} // namespace

BitmapRows ReadBitmapHeader(ByteSource& source)
{
    const Layout layout = ReadLayout(source);
    return { InfoOf(layout), layout.width, layout.height, CompressionOf(layout), false };
}

BitmapRows ReadBitmapRows(ByteSource& source, RowSink& sink, EncodedRows encoded)
{
    Layout layout = ReadLayout(source);
    const Compression compression = CompressionOf(layout);
    const bool masked = layout.bitCount == 16 || layout.bitCount == 32;
    BitmapRows result { InfoOf(layout), layout.width, layout.height, compression, false };
    ByteReader reader(source, layout.pixelOffset);
    if (compression != Compression::None) {
        ReaderBytes stream(reader, layout.pixelBytes);
        if (encoded == EncodedRows::CheckOnly) {
            CheckOnlySink check;
            WalkRle(stream, layout.width, layout.height, compression, check);
            return result;
        }
        sink.Begin({ layout.width, layout.height, layout.bitCount, std::move(layout.palette) });
        RleRowSink rows(sink, layout.width, layout.height, compression, layout.topDown);
        WalkRle(stream, layout.width, layout.height, compression, rows);
        rows.Finish();
    } else {
        sink.Begin({ layout.width, layout.height, masked ? 24 : layout.bitCount,
            std::move(layout.palette) });
        if (masked)
            DeliverMaskedRows(reader, layout, sink);
        else
            DeliverStoredRows(reader, layout, sink);
    }
    result.Delivered = true;
    return result;
}

RasterImage ParseBitmap(std::span<const std::uint8_t> file, BitmapFlavour flavour, BitmapInfo* info)
{
    MemorySource source(file);
    return Parse(source, flavour, info);
}

void LoadFromFile(RasterImage& image, const std::filesystem::path& fileName)
{
    image = ReadBitmapFile(fileName, BitmapFlavour::RasterImage);
}

RasterImage ReadBitmapFile(
    const std::filesystem::path& fileName, BitmapFlavour flavour, BitmapInfo* info)
{
    FileSource source(fileName);
    return Parse(source, flavour, info);
}

} // namespace rastrel
