// The traced segments of one conversion, in the order the scan found them, with the drawing
// extents. Everything is in pixel units: x is the column from the left, stored y = H - row
// (the top row is y = H, the bottom row y = 1), H being the height of the traced picture.
#pragma once

#include <cstdint>
#include <vector>

namespace rastrel {

class Host;

struct Segment {
    float x1, y1, x2, y2;
    bool operator==(const Segment&) const = default;
};
static_assert(sizeof(Segment) == 16);

inline constexpr std::int32_t SegmentBlock = 1024;

class SegmentList {
public:
    SegmentList();

    // Empties the list and sets the nominal capacity back to 1024 records, giving back what an
    // earlier, larger drawing held. Returns false when the storage cannot be had.
    bool ResetSegments();

    // Empties the list but keeps its storage, as a conversion does before it loads a picture.
    void Clear()
    {
        Segments.clear();
        SegmentCount = 0;
    }

    // Sets the extents for a W x H picture and the height used by AppendSegment.
    void StartTrace(std::int32_t width, std::int32_t height);

    // Appends (x1, H - row1, x2, H - row2). When the nominal capacity is full it grows by 1024;
    // if the storage cannot grow, the list is released, host.Cancelled is set, the message is
    // shown and false is returned with nothing stored.
    bool AppendSegment(float x1, float row1, float x2, float row2, Host& host)
    {
        if (SegmentCount == SegmentCapacity && !Grow(host))
            return false;
        const float h = traceHeight_;
        Segments.push_back(Segment { x1, h - row1, x2, h - row2 });
        ++SegmentCount;
        return true;
    }

    // For tests and for the memory benchmark: the largest nominal capacity that growth may reach
    // before it fails as an allocation failure would. 0 means no limit of our own.
    void SetCapacityLimit(std::int64_t records) { capacityLimit_ = records; }

    // Records 0 .. SegmentCount - 1 are valid. The real storage may hold more room than the
    // nominal capacity so that appending stays linear for millions of records.
    std::vector<Segment> Segments;
    std::int32_t SegmentCount = 0;
    std::int32_t SegmentCapacity = 0;
    float MaxX = 0;
    float MaxY = 0;
    float MinX = 0;
    float MinY = 0;

private:
    bool Grow(Host& host);
    void Release();

    float traceHeight_ = 0;
    std::int64_t capacityLimit_ = 0;
};

inline constexpr const char* MemoryFailureText = "メモリが確保出来ませんでした。";

} // namespace rastrel
