// A picture file in memory that reads as a file does, a few bytes at a time: every window
// boundary of a reader is crossed even on a tiny file, and no reader can take the bytes where
// they lie.
#pragma once

#include "raster/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rastrel::test {

class TinyWindowSource final : public ByteSource {
public:
    explicit TinyWindowSource(std::span<const std::uint8_t> bytes, std::size_t window = 7)
        : bytes_(bytes)
        , window_(window)
    {
    }
    std::uint64_t Size() const override { return bytes_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        ++reads_;
        return bytes_.ReadAt(offset, out);
    }
    std::size_t Window() const override { return window_; }
    int Reads() const { return reads_; }

private:
    MemorySource bytes_;
    std::size_t window_;
    int reads_ = 0;
};

} // namespace rastrel::test
