// The walk of a Windows RLE8/RLE4 stream, shared by the raster image (which keeps its rows
// encoded until asked) and the bitmap reader (which decodes them row by row as it reads the file,
// through a byte type of its own with the same three calls as SpanBytes).
// Rows count in stream order (the bottom row first unless the file stores rows from the top), x
// from the left.
#pragma once

#include "common/error.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace rastrel {

[[noreturn]] inline void BadRle(const char* what, std::int64_t row, std::int64_t x)
{
    throw Error(std::string("run-length data ") + what + " (encoded row " + std::to_string(row)
        + ", column " + std::to_string(x) + ")");
}

// The stream's bytes in memory.
class SpanBytes {
public:
    explicit SpanBytes(std::span<const std::uint8_t> data)
        : data_(data)
    {
    }
    std::uint64_t Remaining() const { return data_.size() - at_; }
    std::uint8_t Byte() { return data_[at_++]; }
    // `count` bytes that the caller has made sure remain.
    const std::uint8_t* Take(std::size_t count)
    {
        const std::uint8_t* p = data_.data() + at_;
        at_ += count;
        return p;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

// Walks a stream and hands every run to `sink` with its position. Every run, absolute run and
// delta is checked against the picture and the end of the data before the sink sees it, so sinks
// can write without checks; rows only ever move forward. A stream that ends cleanly without the
// end-of-bitmap mark keeps what it drew.
template <class Bytes, class Sink>
void WalkRle(
    Bytes& data, std::int32_t width, std::int32_t height, Compression compression, Sink& sink)
{
    const bool fourBit = compression == Compression::Rle4;
    std::int64_t x = 0;
    std::int64_t row = 0;
    while (data.Remaining() > 0) {
        if (data.Remaining() < 2)
            BadRle("ends inside an instruction", row, x);
        const unsigned first = data.Byte();
        const unsigned second = data.Byte();
        if (first != 0) {
            if (row >= height || x + first > width)
                BadRle("has a run that leaves the picture", row, x);
            sink.Run(row, x, first, static_cast<std::uint8_t>(second));
            x += first;
            continue;
        }
        switch (second) {
        case 0: // end of line
            x = 0;
            if (++row > height)
                BadRle("has more lines than the picture", row, x);
            break;
        case 1: // end of bitmap
            return;
        case 2: { // delta
            if (data.Remaining() < 2)
                BadRle("ends inside a delta", row, x);
            x += data.Byte();
            row += data.Byte();
            if (x > width || row > height)
                BadRle("has a delta that leaves the picture", row, x);
            break;
        }
        default: { // absolute run of `second` pixels, padded to a 16-bit boundary
            const std::size_t bytes = fourBit ? (second + 1) / 2 : second;
            const std::size_t padded = bytes + (bytes & 1);
            if (data.Remaining() < padded)
                BadRle("has an absolute run past the end of the data", row, x);
            if (row >= height || x + second > width)
                BadRle("has an absolute run that leaves the picture", row, x);
            sink.Literal(row, x, second, data.Take(padded));
            x += second;
            break;
        }
        }
    }
}

struct CheckOnlySink {
    void Run(std::int64_t, std::int64_t, unsigned, std::uint8_t) { }
    void Literal(std::int64_t, std::int64_t, unsigned, const std::uint8_t*) { }
};

inline std::uint8_t Nibble(const std::uint8_t* packed, unsigned i)
{
    return static_cast<std::uint8_t>(i & 1 ? packed[i / 2] & 0x0F : packed[i / 2] >> 4);
}

inline void SetNibble(std::uint8_t* row, std::int64_t x, std::uint8_t value)
{
    std::uint8_t& byte = row[x / 2];
    byte = static_cast<std::uint8_t>(x & 1 ? (byte & 0xF0) | value : (byte & 0x0F) | (value << 4));
}

// Writes the runs of one row at the stream's depth, 4 or 8 bits per pixel.
inline void PutRun(
    std::uint8_t* line, bool fourBit, std::int64_t x, unsigned count, std::uint8_t value)
{
    if (!fourBit) {
        std::memset(line + x, value, count);
        return;
    }
    const std::uint8_t pair[2]
        = { static_cast<std::uint8_t>(value >> 4), static_cast<std::uint8_t>(value & 0x0F) };
    for (unsigned i = 0; i < count; ++i)
        SetNibble(line, x + i, pair[i & 1]);
}

inline void PutLiteral(
    std::uint8_t* line, bool fourBit, std::int64_t x, unsigned count, const std::uint8_t* source)
{
    if (!fourBit) {
        std::memcpy(line + x, source, count);
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        SetNibble(line, x + i, Nibble(source, i));
}

// Decodes the stream one row at a time and hands each finished row to a row sink; pixels the
// stream never writes are index 0. Finish delivers the rows after the stream's last.
class RleRowSink {
public:
    RleRowSink(RowSink& out, std::int32_t width, std::int32_t height, Compression compression,
        bool topDown)
        : out_(out)
        , height_(height)
        , topDown_(topDown)
        , fourBit_(compression == Compression::Rle4)
        , line_(RasterImage::StrideFor(width, fourBit_ ? 4 : 8), 0)
    {
    }

    void Run(std::int64_t row, std::int64_t x, unsigned count, std::uint8_t value)
    {
        MoveTo(row);
        PutRun(line_.data(), fourBit_, x, count, value);
    }
    void Literal(std::int64_t row, std::int64_t x, unsigned count, const std::uint8_t* source)
    {
        MoveTo(row);
        PutLiteral(line_.data(), fourBit_, x, count, source);
    }
    void Finish() { MoveTo(height_); }

private:
    // Delivers every row before `row`; the line then holds row `row`, blank so far.
    void MoveTo(std::int64_t row)
    {
        for (; current_ < row; ++current_) {
            const std::int64_t y = topDown_ ? current_ : height_ - 1 - current_;
            out_.Row(static_cast<std::int32_t>(y), line_.data());
            if (dirty_)
                std::memset(line_.data(), 0, line_.size());
            dirty_ = false;
        }
        dirty_ = true;
    }

    RowSink& out_;
    std::int64_t height_;
    bool topDown_;
    bool fourBit_;
    std::vector<std::uint8_t> line_;
    std::int64_t current_ = 0;
    bool dirty_ = false;
};

} // namespace rastrel
