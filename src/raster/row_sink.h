// Where a picture reader delivers its rows: a sink is told the picture's size, depth and palette,
// then receives every row once, as the file holds them, in the raster image's row layout (1, 4, 8
// or 24 bits per pixel). What a sink builds is its own business: the whole raster, the trace's
// packed ink mask or the cleanup's planes, so no reader needs to hold a full-depth picture.
#pragma once

#include "raster/picture_limits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rastrel {

class RasterImage;

struct RowFormat {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    int BitCount = 0; // 1, 4, 8 or 24
    std::vector<std::int32_t> Palette; // colour values for the indexed depths; at most 256
};

class RowSink {
public:
    virtual ~RowSink() = default;

    // Starts a picture; the size is within the picture limits. A second call starts over, as
    // when a reader gives up part-way and another one reads the file.
    virtual void Begin(const RowFormat& format) = 0;
    // Row y from the top: RasterImage::StrideFor(width, bits) bytes (the bits after the last
    // pixel may hold anything), readable only during the call. A reader delivers each row of the
    // picture exactly once, in any order, before it returns.
    virtual void Row(std::int32_t y, const std::uint8_t* pixels) = 0;
};

// Hands the rows of a raster to a sink as a reader would: Begin with its size, depth and palette,
// then every row from the top. Run-length encoded rows are decoded (into a copy) first.
void SendRows(const RasterImage& raster, RowSink& sink);

// A sink that keeps the whole raster, for callers that want the picture itself (previews, the
// threshold, tests). Storage grows as rows arrive, so a file that claims more than it holds
// reserves little.
class RasterSink final : public RowSink {
public:
    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override;
    // The raster, rows never delivered as 0.
    RasterImage Take();

private:
    RowFormat format_;
    std::size_t stride_ = 0;
    std::optional<GrowingRows> rows_;
};

} // namespace rastrel
