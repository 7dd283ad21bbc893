// The traced segments of one conversion, in the order the scan found them, with the drawing
// extents. Everything is in pixel units: x is the column from the left, stored y = H - row
// (the top row is y = H, the bottom row y = 1), H being the height of the traced picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rastrel {

struct Segment {
    float x1, y1, x2, y2;
    bool operator==(const Segment&) const = default;
};
static_assert(sizeof(Segment) == 16);

inline constexpr std::int32_t SegmentBlock = 1024;

class SegmentList {
public:
    SegmentList();

    // A list holding these stored records with the extents of a maxX x maxY picture, as a
    // finished trace leaves it (for saving segments that come from elsewhere).
    static SegmentList WithSegments(std::vector<Segment> segments, float maxX, float maxY);

    // Empties the list and sets the nominal capacity back to 1024 records, giving back what an
    // earlier, larger drawing held. False when the storage cannot be had; the list is then left
    // without storage.
    [[nodiscard]] bool ResetSegments();

    // Empties the list but keeps its storage, as a conversion does before it loads a picture.
    void Clear() { segments_.clear(); }

    // Gives the storage up: no records, nominal capacity 0. The next ResetSegments starts afresh.
    void Release();

    // Sets the extents for a W x H picture and the height used by AppendSegment.
    void StartTrace(std::int32_t width, std::int32_t height);

    // Appends (x1, H - row1, x2, H - row2). When the nominal capacity is full it grows by 1024
    // records. If the storage cannot grow, nothing is stored, the list releases its storage and
    // the result is false; what the failure means for the work is the caller's to decide.
    [[nodiscard]] bool AppendSegment(float x1, float row1, float x2, float row2)
    {
        if (SegmentCount() == capacity_ && !Grow())
            return false;
        segments_.push_back(Segment { x1, traceHeight_ - row1, x2, traceHeight_ - row2 });
        return true;
    }

    std::int32_t SegmentCount() const { return static_cast<std::int32_t>(segments_.size()); }
    // The nominal capacity: 1024 after a reset, a multiple of 1024, 0 after a failed growth.
    std::int32_t SegmentCapacity() const { return capacity_; }
    // Records 0 .. SegmentCount() - 1.
    std::span<const Segment> Segments() const { return segments_; }
    const Segment& operator[](std::int32_t i) const
    {
        return segments_[static_cast<std::size_t>(i)];
    }

    // For the optional steps that rework a finished trace (merging, turning): the records to
    // change in place, the count to keep of them, and extents that enclose what they moved.
    std::span<Segment> EditSegments() { return segments_; }
    void KeepSegments(std::int32_t count) { segments_.resize(static_cast<std::size_t>(count)); }
    void SetExtents(float minX, float minY, float maxX, float maxY)
    {
        minX_ = minX;
        minY_ = minY;
        maxX_ = maxX;
        maxY_ = maxY;
    }

    float MaxX() const { return maxX_; }
    float MaxY() const { return maxY_; }
    float MinX() const { return minX_; }
    float MinY() const { return minY_; }

private:
    bool Grow();

    // The real storage may hold more room than the nominal capacity, so that appending stays
    // linear for millions of records.
    std::vector<Segment> segments_;
    std::int32_t capacity_ = 0;
    float maxX_ = 0;
    float maxY_ = 0;
    float minX_ = 0;
    float minY_ = 0;
    float traceHeight_ = 0;
};

inline constexpr const char* MemoryFailureText = "メモリが確保出来ませんでした。";

} // namespace rastrel
