// Builds Windows bitmap files in memory for tests: any size, depth, information header form, row
// order and compression, with every header field open to override and the result open to
// truncation, so that good files and precisely malformed ones come from the same few lines.
// Pixels are addressed (x, y) from the top-left, whatever row order the file uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace rastrel::test {

// Header fields that Set can overwrite after the file is laid out. In a 12-byte header Width,
// Height, Planes and BitCount are 16-bit and the fields from Compression on do not exist.
// The masks are the three 32-bit words at file offset 54 (after a 40-byte header, inside the
// 108- and 124-byte ones).
enum class BitmapField {
    Magic,
    FileSize,
    PixelOffset,
    HeaderSize,
    Width,
    Height,
    Planes,
    BitCount,
    Compression,
    ImageSize,
    XPelsPerMeter,
    YPelsPerMeter,
    ColorCount,
    ImportantColors,
    RedMask,
    GreenMask,
    BlueMask,
};

class BitmapBuilder {
public:
    // `bitCount` is what the header says; pixels are packed at 1 to 8, 16, 24 and 32 bits, and any
    // other count gets zero rows. Width and height are the real dimensions of the pixel grid,
    // never negative (Set writes other values into the header).
    BitmapBuilder(std::int32_t width, std::int32_t height, int bitCount);

    // 12, 40 (the default), 108 or 124; the fields after the first 40 bytes are zero.
    BitmapBuilder& HeaderSize(std::uint32_t bytes);
    // Rows stored from the top, written as a negative height.
    BitmapBuilder& TopDown(bool topDown = true);
    // Palette colours 0x00BBGGRR, written in the order given. Without a call a picture of 8 bits
    // or fewer gets a full grey ramp from black (index 0) to white.
    BitmapBuilder& Palette(std::vector<std::int32_t> colours);
    // The colour-count field only; by default the palette's size, or 0 for a full palette.
    BitmapBuilder& ColorCount(std::uint32_t count);
    // Run-length encodes the pixels: RLE8 at 8 bits, RLE4 at 4 bits.
    BitmapBuilder& Rle();
    // Bit-fields compression with these masks.
    BitmapBuilder& Bitfields(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
    // The value of one pixel: a palette index at 1, 4 and 8 bits, a colour 0x00BBGGRR at 24 bits,
    // the raw stored pixel word at 16 and 32 bits.
    BitmapBuilder& Pixel(std::int32_t x, std::int32_t y, std::uint32_t value);
    // Every pixel value, row by row from the top.
    BitmapBuilder& Pixels(std::vector<std::uint32_t> values);
    // The exact pixel block in file order, replacing the packed or encoded pixels (hand-made RLE
    // streams, short or odd rows).
    BitmapBuilder& PixelData(std::vector<std::uint8_t> bytes);
    // Filler bytes between the palette and the pixels; the offset field points past them.
    BitmapBuilder& GapBeforePixels(std::size_t bytes);
    // Overwrites a header field after layout, little-endian in the field's width.
    BitmapBuilder& Set(BitmapField field, std::int64_t value);
    // Overwrites bytes at a file offset after layout, growing the file when needed.
    BitmapBuilder& Poke(std::size_t offset, std::vector<std::uint8_t> bytes);
    // Cuts the finished file to at most `size` bytes.
    BitmapBuilder& Truncate(std::size_t size);

    std::vector<std::uint8_t> Build() const;

    // Where Build puts things, for Poke and Truncate.
    std::size_t FieldOffset(BitmapField field) const;
    std::size_t PaletteOffset() const;
    std::size_t PixelOffset() const;

private:
    std::vector<std::uint8_t> PackedRows() const;
    std::vector<std::uint8_t> PixelBlock() const;
    std::vector<std::int32_t> PaletteToWrite() const;
    std::size_t FieldWidth(BitmapField field) const;

    struct Override {
        BitmapField field;
        std::int64_t value;
    };
    struct Patch {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };

    std::int32_t width_;
    std::int32_t height_;
    int bitCount_;
    std::uint32_t headerSize_ = 40;
    bool topDown_ = false;
    bool rle_ = false;
    std::optional<std::vector<std::int32_t>> palette_;
    std::optional<std::uint32_t> colorCount_;
    std::optional<std::array<std::uint32_t, 3>> masks_;
    std::vector<std::uint32_t> values_;
    std::optional<std::vector<std::uint8_t>> pixelData_;
    std::size_t gap_ = 0;
    std::vector<Override> overrides_;
    std::vector<Patch> patches_;
    std::optional<std::size_t> truncate_;
};

// Writes the standard Windows RLE8/RLE4 instructions one by one, for streams a test wants exact.
class RleWriter {
public:
    explicit RleWriter(int bitCount); // 8 or 4

    // `count` pixels of `value`; at 4 bits its high and low nibbles alternate.
    RleWriter& Run(std::uint8_t count, std::uint8_t value);
    // Pixels given one index each (at least 3), packed and padded to a 16-bit boundary.
    RleWriter& Absolute(const std::vector<std::uint8_t>& indices);
    RleWriter& EndOfLine();
    RleWriter& EndOfBitmap();
    RleWriter& Delta(std::uint8_t dx, std::uint8_t dy);
    // Any bytes at all, for broken streams.
    RleWriter& Raw(const std::vector<std::uint8_t>& bytes);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    int bitCount_;
    std::vector<std::uint8_t> bytes_;
};

// The run-length stream of a picture of palette indices given row by row from the top, written
// as a Windows encoder would: runs where values repeat, absolute runs elsewhere, an end of line
// after every row but the last and an end of bitmap after it.
std::vector<std::uint8_t> EncodeRle(const std::vector<std::uint32_t>& indices, std::int32_t width,
    std::int32_t height, int bitCount, bool topDown = false);

// Writes bytes to a file, replacing it.
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace rastrel::test
