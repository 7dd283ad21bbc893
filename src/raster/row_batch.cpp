#include "raster/row_batch.h"

#include <cstring>

namespace rastrel {
namespace {

    // A few megabytes of rows: enough for every thread to take many at once, little beside the
    // planes they fill.
    constexpr std::size_t BatchBytes = std::size_t { 4 } << 20;
    constexpr std::size_t MostRows = 1024;

} // namespace

void RowBatch::Start(std::size_t rowBytes, WorkPool* pool)
{
    const std::size_t threads = pool != nullptr ? pool->Threads() : 1;
    pool_ = pool;
    rowBytes_ = rowBytes;
    kept_ = 0;
    capacity_ = threads == 1 || rowBytes == 0
        ? 0
        : std::clamp<std::size_t>(BatchBytes / rowBytes, 4 * threads, MostRows);
    pieces_ = 4 * threads;
    bytes_.assign(capacity_ * rowBytes_, 0);
    ys_.assign(capacity_, 0);
}

bool RowBatch::Keep(std::int32_t y, const std::uint8_t* pixels)
{
    if (capacity_ == 0)
        return false;
    std::memcpy(bytes_.data() + kept_ * rowBytes_, pixels, rowBytes_);
    ys_[kept_++] = y;
    return true;
}

} // namespace rastrel
