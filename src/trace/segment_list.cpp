#include "trace/segment_list.h"

#include "common/host.h"

#include <limits>
#include <new>

namespace rastrel {

SegmentList::SegmentList() { ResetSegments(); }

bool SegmentList::ResetSegments()
{
    SegmentCount = 0;
    try {
        // A fresh vector gives back the storage of a larger drawing; swap frees the old one.
        std::vector<Segment> fresh;
        fresh.reserve(SegmentBlock);
        Segments.swap(fresh);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    SegmentCapacity = SegmentBlock;
    return true;
}

void SegmentList::StartTrace(std::int32_t width, std::int32_t height)
{
    MaxX = static_cast<float>(width);
    MaxY = static_cast<float>(height);
    MinX = 0;
    MinY = 0;
    traceHeight_ = static_cast<float>(height);
}

bool SegmentList::Grow(Host& host)
{
    const std::int64_t wanted = std::int64_t { SegmentCapacity } + SegmentBlock;
    bool failed = wanted > std::numeric_limits<std::int32_t>::max()
        || (capacityLimit_ > 0 && wanted > capacityLimit_);
    if (!failed) {
        try {
            // The nominal capacity grows by one block; the real storage grows geometrically so
            // that millions of appends stay linear in time.
            if (Segments.capacity() < static_cast<std::size_t>(wanted))
                Segments.reserve(std::max<std::size_t>(static_cast<std::size_t>(wanted),
                    Segments.capacity() + Segments.capacity() / 2));
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }
    if (failed) {
        Release();
        host.Cancelled = true;
        host.ShowMessage(MemoryFailureText);
        return false;
    }
    SegmentCapacity = static_cast<std::int32_t>(wanted);
    return true;
}

void SegmentList::Release()
{
    std::vector<Segment>().swap(Segments);
    SegmentCount = 0;
    SegmentCapacity = 0;
}

} // namespace rastrel
