#include "trace/segment_list.h"

#include <algorithm>
#include <limits>
#include <new>

namespace rastrel {

// Without 16 KB at start-up the list has no storage; the first conversion's reset reports it.
SegmentList::SegmentList() { static_cast<void>(ResetSegments()); }

SegmentList SegmentList::WithSegments(std::vector<Segment> segments, float maxX, float maxY)
{
    SegmentList list;
    const auto blocks
        = (static_cast<std::int64_t>(segments.size()) + SegmentBlock - 1) / SegmentBlock;
    list.capacity_ = static_cast<std::int32_t>(std::max<std::int64_t>(blocks, 1) * SegmentBlock);
    list.segments_ = std::move(segments);
    list.maxX_ = maxX;
    list.maxY_ = maxY;
    list.traceHeight_ = maxY;
    return list;
}

bool SegmentList::ResetSegments()
{
    try {
        // A fresh vector gives back the storage of a larger drawing; swap frees the old one.
        std::vector<Segment> fresh;
        fresh.reserve(SegmentBlock);
        segments_.swap(fresh);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    capacity_ = SegmentBlock;
    return true;
}

void SegmentList::Release()
{
    std::vector<Segment>().swap(segments_);
    capacity_ = 0;
}

void SegmentList::StartTrace(std::int32_t width, std::int32_t height)
{
    maxX_ = static_cast<float>(width);
    maxY_ = static_cast<float>(height);
    minX_ = 0;
    minY_ = 0;
    traceHeight_ = static_cast<float>(height);
}

bool SegmentList::Grow()
{
    const std::int64_t wanted = std::int64_t { capacity_ } + SegmentBlock;
    if (wanted > std::numeric_limits<std::int32_t>::max()) {
        Release();
        return false;
    }
    const auto exact = static_cast<std::size_t>(wanted);
    if (segments_.capacity() < exact) {
        // The nominal capacity grows by one block; the real storage grows geometrically so that
        // millions of appends stay linear in time. Near a memory ceiling the geometric request
        // may fail where the block the rule asks for still fits: that one is tried before
        // giving up.
        const std::size_t roomy = std::max(exact, segments_.capacity() + segments_.capacity() / 2);
        try {
            segments_.reserve(roomy);
        } catch (const std::bad_alloc&) {
            try {
                segments_.reserve(exact);
            } catch (const std::bad_alloc&) {
                Release();
                return false;
            }
        }
    }
    capacity_ = static_cast<std::int32_t>(wanted);
    return true;
}

} // namespace rastrel
