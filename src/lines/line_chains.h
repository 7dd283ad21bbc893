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

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace rastrel {

class WorkPool;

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
    // other chain takes it. With a pool of several threads the chains are grown ahead on them;
    // they come back the same as with one.
    LineChains(std::span<const Segment> segments, float tolerance, float minLength = 0,
        WorkPool* pool = nullptr);
    ~LineChains();

    // Calls visit for every chain, in the order of their first pieces. A chain only reads
    // segments after its first one, so visit may overwrite records up to chain.First. With a
    // pool, each round's chains are visited while the next round is grown.
    using ChainVisit = std::function<void(const Chain&)>;
    void VisitChains(const ChainVisit& visit);

private:
    struct Growth;
    struct Scratch;

    std::int64_t CellOf(double v, double origin) const;
    // Grows the chain that `first` starts into `chain`, the segments it takes in sc.Taken
    // (first among them); taken_ is only read. Ahead of the commit, gives up (false) once an
    // earlier chain grown ahead has claimed `first`.
    bool Grow(Scratch& sc, std::int32_t first, Chain& chain);
    bool IsTaken(const Scratch& sc, std::size_t index) const;
    void Take(Scratch& sc, std::int32_t index);
    bool ClaimedBefore(Scratch& sc, std::int32_t index);
    void Commit(std::span<const std::int32_t> taken);
    bool GrowEnd(Scratch& sc, Growth& growth, bool front);
    void Prefetch(std::int32_t index, bool ends);
    template <class Visit> void ForEachEndNear(const Scratch& sc, Point a, Point b, Visit&& visit);
    void TakeRisers(Scratch& sc, Growth& growth);
    bool TryTake(
        Scratch& sc, Growth& growth, std::int32_t index, int nearEnd, bool front, bool overlapping);
    struct Ahead;
    bool Alone(std::int32_t index) const;
    void Gather(std::vector<Ahead>& round);
    void GrowAhead(
        std::vector<Ahead>& round, int parity, std::size_t piece, std::atomic<std::size_t>& slots);
    void CommitRound(const std::vector<Ahead>& round, int parity, const ChainVisit& visit);
    void GrowRound(const ChainVisit& visit);
    // Whether a chain handed on (or about to be) took the segment. Only the calling thread marks,
    // while the pool's threads may read.
    bool WasTaken(std::size_t index) const
    {
        return (taken_[index >> 6].load(std::memory_order_relaxed) >> (index & 63) & 1) != 0;
    }
    void MarkTaken(std::size_t index)
    {
        std::atomic<std::uint64_t>& word = taken_[index >> 6];
        word.store(word.load(std::memory_order_relaxed) | std::uint64_t { 1 } << (index & 63),
            std::memory_order_relaxed);
    }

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
    std::unique_ptr<IndexedEnd[]> ends_;
    std::size_t endCount_ = 0;
    std::unique_ptr<std::uint32_t[]> blockStart_;
    // The segments the chains handed on so far took, a bit each.
    std::unique_ptr<std::atomic<std::uint64_t>[]> taken_;
    std::vector<bool> alone_; // left out of the index; empty when none is
    std::int32_t next_ = 0; // the first segment no round has gathered yet

    // The working sets: one without a pool; with one, one for each of its threads and the last
    // for the commit.
    std::vector<std::unique_ptr<Scratch>> scratch_;
    WorkPool* pool_ = nullptr;
    // Growing ahead: for each segment the earliest first piece of a chain grown ahead that took
    // it, a hint that lets a later chain see that its own first piece is gone (plain numbers,
    // filled before the first round and used as atomics in the rounds).
    std::unique_ptr<std::int32_t[]> claims_;
    std::atomic_ref<std::int32_t> Claim(std::int32_t index) const
    {
        return std::atomic_ref<std::int32_t>(claims_[static_cast<std::size_t>(index)]);
    }
    // Two rounds: the one grown ahead and not yet handed on (ahead_, or -1 when none is) and the
    // next; whether every first piece has been gathered and handed on.
    std::vector<Ahead> rounds_[2];
    int ahead_ = -1;
    bool finished_ = false;
};

} // namespace rastrel
