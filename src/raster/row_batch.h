// Rows a reader delivers, kept for a while so that a sink can turn them into its packed words on
// a work pool's threads. A reader hands over one row at a time on its own thread, in the order of
// the file; a sink that keeps a copy of each row and turns a batch of them into words side by
// side spends on the reading thread only the copy. A row's words depend on its own pixels and the
// picture's format alone, and each row is delivered once, so the words come out the same
// whichever thread makes them and in whichever order.
#pragma once

#include "common/work_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastrel {

class RowBatch {
public:
    // Rows of `rowBytes` bytes. Without a pool of several threads nothing is kept: Keep refuses
    // every row, and the sink turns it into words at once.
    void Start(std::size_t rowBytes, WorkPool* pool);

    // Keeps a copy of row y; false when the batch does not keep rows. Flush the batch when Full.
    bool Keep(std::int32_t y, const std::uint8_t* pixels);
    bool Full() const { return kept_ == capacity_; }

    // The most pieces a flush runs at once: a piece's scratch can be indexed by it.
    std::size_t Pieces() const { return pieces_; }

    // Calls each(piece, y, pixels) on the pool's threads for every row kept; a row for which it
    // returns false is then given to rest(y, pixels) on the calling thread, in the order the rows
    // came, once every piece has returned. The batch is empty afterwards.
    template <class Each, class Rest> void Flush(Each&& each, Rest&& rest)
    {
        if (kept_ == 0)
            return;
        left_.assign(kept_, 0);
        const std::size_t pieces = std::min(pieces_, kept_);
        pool_->ForEach(pieces, [&](std::size_t piece) {
            for (std::size_t i = kept_ * piece / pieces; i < kept_ * (piece + 1) / pieces; ++i)
                left_[i] = !each(piece, ys_[i], Row(i));
        });
        for (std::size_t i = 0; i < kept_; ++i)
            if (left_[i])
                rest(ys_[i], Row(i));
        kept_ = 0;
    }

private:
    const std::uint8_t* Row(std::size_t i) const { return bytes_.data() + i * rowBytes_; }

    WorkPool* pool_ = nullptr;
    std::size_t rowBytes_ = 0;
    std::size_t capacity_ = 0; // rows a batch holds; 0 when it keeps none
    std::size_t pieces_ = 1;
    std::size_t kept_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::int32_t> ys_;
    std::vector<char> left_; // per row kept: left to the calling thread
};

} // namespace rastrel
