// The in-memory raster picture: width, height, 1/4/8/24 bits per pixel, a palette of colour values
// for the indexed depths, and rows of packed pixels padded to 4 bytes. Coordinates are (x, y) with
// x the column from the left and y the row from the top, whatever the row order of the source file.
// Colour values are 0x00BBGGRR (red in the lowest byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace rastrel {

enum class Compression { None, Rle8, Rle4 };

inline constexpr std::int32_t White = 0xFFFFFF;
inline constexpr std::int32_t Black = 0x000000;
inline constexpr std::int32_t Red = 0x0000FF;
inline constexpr std::int32_t Blue = 0xFF0000;

// The largest pixel storage a picture may take, whatever its source says.
inline constexpr std::uint64_t MaxPixelBytes = std::uint64_t { 4 } << 30;

// Pixel storage that either takes over a byte vector without copying it (a file's own buffer) or
// is allocated without being cleared, so that a large picture is written once, not twice. Copies
// are deep.
class PixelBytes {
public:
    PixelBytes() = default;
    explicit PixelBytes(std::vector<std::uint8_t> bytes)
        : vector_(std::move(bytes))
    {
    }
    static PixelBytes Uninitialized(std::size_t size);

    PixelBytes(const PixelBytes& other);
    PixelBytes& operator=(const PixelBytes& other);
    PixelBytes(PixelBytes&& other) noexcept = default;
    PixelBytes& operator=(PixelBytes&& other) noexcept = default;

    std::uint8_t* data() { return raw_ ? raw_.get() : vector_.data(); }
    const std::uint8_t* data() const { return raw_ ? raw_.get() : vector_.data(); }
    std::size_t size() const { return raw_ ? rawSize_ : vector_.size(); }

private:
    std::vector<std::uint8_t> vector_;
    std::unique_ptr<std::uint8_t[]> raw_;
    std::size_t rawSize_ = 0;
};

class RasterImage {
public:
    RasterImage() = default; // an empty raster: width and height 0

    // A raster of the given size and depth (1, 4, 8 or 24), every byte 0. The palette holds
    // `palette.size()` entries (at most 256); indices beyond it read as 0.
    static RasterImage Blank(std::int32_t width, std::int32_t height, int bitCount,
        std::vector<std::int32_t> palette = {});

    // A picture whose rows are still run-length encoded: `encoded` is the RLE stream in file
    // order (bottom row first unless `topDown`). The stream is walked here, so a run, absolute
    // run or delta that leaves the picture or the data throws Error now, not at decoding.
    static RasterImage Encoded(std::int32_t width, std::int32_t height, Compression compression,
        bool topDown, std::vector<std::uint8_t> encoded, std::vector<std::int32_t> palette);

    // A raster from rows already laid out: `rows` holds `height` rows from the top, each
    // StrideFor(width, bitCount) bytes. The bits after the last pixel of each row are cleared.
    static RasterImage FromRows(std::int32_t width, std::int32_t height, int bitCount,
        std::vector<std::uint8_t> rows, std::vector<std::int32_t> palette = {});

    // Converts in place to 24 bits per pixel, uncompressed; nothing happens when already so.
    void SetPixelFormat24();

    // Expands run-length encoded rows in place into an uncompressed raster of the same depth
    // (pixels the stream never wrote are index 0); nothing happens when not encoded.
    void Decode();

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t BitCount() const { return bitCount_; }
    Compression GetCompression() const { return compression_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // At 24 bits the colour value, at 1/4/8 bits the palette index. Throws Error outside the
    // picture or while the rows are run-length encoded.
    std::int32_t GetPixels(std::int32_t x, std::int32_t y) const;
    // Stores a colour value in a 24-bit raster. Throws Error outside the picture or at another
    // depth.
    void SetPixels(std::int32_t x, std::int32_t y, std::int32_t color);
    // Palette entry i as a colour value. Throws Error for i outside 0 to 255.
    std::int32_t GetColors(std::int32_t i) const;

    // Makes this raster a copy of another; later writes to either never show in the other.
    void Assign(const RasterImage& other) { *this = other; }

    // Direct row access for the fast paths: row y from the top, Stride() bytes, uncompressed only.
    // The bits after the last pixel of a row are always 0.
    std::size_t Stride() const { return stride_; }
    const std::uint8_t* Row(std::int32_t y) const { return pixels_.data() + y * stride_; }
    std::uint8_t* Row(std::int32_t y) { return pixels_.data() + y * stride_; }
    const std::vector<std::int32_t>& Palette() const { return palette_; }

    static std::size_t StrideFor(std::int32_t width, int bitCount);

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bitCount_ = 0;
    std::size_t stride_ = 0;
    Compression compression_ = Compression::None;
    bool encodedTopDown_ = false;
    std::vector<std::int32_t> palette_; // at most 256 colour values
    PixelBytes pixels_; // top-down rows, or the RLE stream while encoded
};

} // namespace rastrel
