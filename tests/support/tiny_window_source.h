// What the tests of the streaming readers share: a picture file in memory that reads as a file
// does, a few bytes at a time (so that every window boundary of a reader is crossed even on a tiny
// file, and no reader can take the bytes where they lie), optionally failing part-way as a disk
// that goes away; a sink that keeps the raster and counts how often each row arrives; and the text
// of the error a read throws.
#pragma once

#include "common/error.h"
#include "formats/byte_source.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rastrel::test {

inline constexpr const char* DiskGoneText = "the disk went away";

class TinyWindowSource final : public ByteSource {
public:
    // Reading anything at or past `failAt` throws Error(DiskGoneText).
    explicit TinyWindowSource(std::span<const std::uint8_t> bytes, std::size_t window = 7,
        std::optional<std::uint64_t> failAt = {})
        : bytes_(bytes)
        , window_(window)
        , failAt_(failAt)
    {
    }
    std::uint64_t Size() const override { return bytes_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (failAt_ && offset + out.size() > *failAt_)
            throw Error(DiskGoneText);
        LargestRead = std::max(LargestRead, out.size());
        return bytes_.ReadAt(offset, out);
    }
    std::size_t Window() const override { return window_; }

    std::size_t LargestRead = 0;

private:
    MemorySource bytes_;
    std::size_t window_;
    std::optional<std::uint64_t> failAt_;
};

// Keeps the raster, and counts how often the reader begins and delivers each row.
class CountingSink final : public RowSink {
public:
    void Begin(const RowFormat& format) override
    {
        ++Begins;
        Deliveries.assign(static_cast<std::size_t>(format.Height), 0);
        raster_.Begin(format);
    }
    void Row(std::int32_t y, const std::uint8_t* pixels) override
    {
        ++Deliveries.at(static_cast<std::size_t>(y));
        raster_.Row(y, pixels);
    }
    RasterImage Take() { return raster_.Take(); }
    // True when the reader began once and delivered every row exactly once.
    bool EveryRowOnce() const
    {
        return Begins == 1
            && std::all_of(Deliveries.begin(), Deliveries.end(), [](int n) { return n == 1; });
    }

    int Begins = 0;
    std::vector<int> Deliveries;

private:
    RasterSink raster_;
};

// True when two rasters have the same size, depth and bytes in every row.
inline bool SameRows(const RasterImage& a, const RasterImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        if (!std::equal(a.Row(y), a.Row(y) + a.Stride(), b.Row(y)))
            return false;
    return true;
}

// The text of the Error that `read` throws; "no error" when it throws none.
template <typename Read> std::string ErrorText(Read&& read)
{
    try {
        read();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

} // namespace rastrel::test
