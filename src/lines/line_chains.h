// Chains of traced segments that carry one another on along one straight line. Each segment that
// no earlier chain took starts a chain, in list order; the chain grows at both ends by segments
// whose near end lies within 1 + tolerance pixels of the chain's end (a gap of at most
// `tolerance` between the end pixels), or that begin on the line a few pixels behind the end
// (rows of a staircase that overlap), that carry the chain on (or overlap it), and whose ends
// keep every end of the chain within `tolerance` pixels of one straight line; the short risers
// between two rows of the chain go with it. Coordinates are those of the segment list: pixels, x
// from the left, y up.
#pragma once

#include "trace/segment_list.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace rastrel {

struct Chain {
    std::int32_t First = 0; // the segment that started it, the earliest of its pieces
    std::int32_t Pieces = 1; // 1 when it took nothing else
    // With several pieces: the least-squares line through the ink of its pieces, from where the
    // back end of the chain falls on it to where the front end does, pointing the way the first
    // piece points. With one piece: that segment as it is.
    Segment Line {};

    double Length() const;
};

class LineChains {
public:
    struct Point {
        double X, Y;
    };

    // Indexes the ends of `segments`, which must stay in place while the chains are read. Throws
    // std::bad_alloc when the index does not fit, before anything is read. Segments shorter
    // than `minLength` are left out of the index: each comes back as a chain of its own, and no
    // other chain takes it.
    LineChains(std::span<const Segment> segments, float tolerance, float minLength = 0);

    // The next chain, in the order of the first pieces; false after the last one. A chain only
    // reads segments after its first one, so records up to chain.First may be overwritten once
    // Next has returned.
    bool Next(Chain& chain);

private:
    struct Growth;

    std::int64_t CellOf(double v, double origin) const;
    void GrowEnd(Growth& growth, bool front);
    void Prefetch(std::int32_t index, bool ends);
    template <class Visit> void ForEachEndNear(Point a, Point b, Visit&& visit);
    void TakeRisers(Growth& growth);
    bool TryTake(Growth& growth, std::int32_t index, int nearEnd, bool front, bool overlapping);

    std::span<const Segment> segments_;
    double tolerance_;
    double reach_;
    double cell_ = 2;
    double perCell_ = 0.5;
    double originX_ = 0;
    double originY_ = 0;
    std::int64_t cellsX_ = 1;
    std::int64_t cellsY_ = 1;
    // Every end with its code 2 * index + end, grouped by blocks of cells, and where each block
    // starts.
    struct IndexedEnd {
        float X, Y;
        std::uint32_t Code;
    };
    int blockShift_ = 0; // a block is 2^blockShift_ cells
    std::int64_t blocksX_ = 1;
    std::int64_t blocksY_ = 1;
    std::vector<IndexedEnd> ends_;
    std::vector<std::uint32_t> blockStart_;
    std::vector<bool> taken_;
    std::vector<bool> alone_; // left out of the index; empty when none is

    // The untaken ends near a chain's end: how far the piece reaches along the line, its code.
    std::vector<std::pair<double, std::uint32_t>> candidates_;
    // The pieces of the chain being grown, in the order taken, and the short pieces it refused,
    // each with how many pieces it had taken when it did.
    std::vector<std::int32_t> pieces_;
    std::vector<std::pair<std::int32_t, std::int32_t>> risers_;
    std::int32_t next_ = 0;
};

} // namespace rastrel
