/*
 * Feeds a raster's rows to any sink and, in the other direction, gathers delivered rows into a
 * raster through Begin, Row calls and a closing Take.
 */
#include "raster/row_sink.h"

#include "raster/raster_image.h"

#include <cstring>

namespace rastrel {

void SendRows(const RasterImage& raster, RowSink& sink)
{
    if (raster.GetCompression() != Compression::None) {
        RasterImage decoded = raster;
        decoded.Decode();
        // The copy is now uncompressed, so this recursion goes one level deep.
        SendRows(decoded, sink);
        return;
    }
    sink.Begin({ raster.Width(), raster.Height(), raster.BitCount(), raster.Palette() });
    // Zero width means Begin but no Row calls, whatever the height.
    if (raster.Width() > 0)
        for (std::int32_t y = 0; y < raster.Height(); ++y)
            sink.Row(y, raster.Row(y));
}

void RasterSink::Begin(const RowFormat& format)
{
    format_ = format;
    // For example, 10 pixels at 24 bits fill 30 bytes, padded to 32.
    stride_ = RasterImage::StrideFor(format.Width, format.BitCount);
    rows_.reset();
    rows_.emplace(stride_, static_cast<std::uint32_t>(format.Height));
}

void RasterSink::Row(std::int32_t y, const std::uint8_t* pixels)
{
    // Needs an earlier Begin, as rows_ is empty until then.
    std::memcpy(rows_->Row(static_cast<std::uint32_t>(y)), pixels, stride_);
}

RasterImage RasterSink::Take()
{
    if (!rows_)
        return {};
    RasterImage raster = RasterImage::FromRows(
        format_.Width, format_.Height, format_.BitCount, rows_->Take(), std::move(format_.Palette));
    // A second Take without a new Begin then returns an empty raster.
    rows_.reset();
    return raster;
}

} // namespace rastrel
