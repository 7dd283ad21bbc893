// The 45-degree chains of the ink mask, found a whole row at a time and grouped by diagonal. A
// link is a black pixel (x, y) with a black (x + 1, y + dy) whose two corner pixels are not
// black; a chain is a maximal run of consecutive links on one diagonal. dy = +1 gives the lines
// that fall to the right, dy = -1 those that rise. Rows are top-down mask rows.
#pragma once

#include "trace/ink_mask.h"

#include <cstdint>
#include <vector>

namespace rastrel {

struct DiagonalChain {
    std::int32_t Row; // row of the first pixel of the chain
    std::int32_t Links; // number of links; the last pixel is Links columns to the right
};

class DiagonalChains {
public:
    // Falling chains (dy = +1) are keyed by x - y + H - 1, rising ones (dy = -1) by x + y; within
    // a key the chains come in the order of increasing x.
    DiagonalChains(const InkMask& mask, int dy);

    std::int32_t Keys() const { return static_cast<std::int32_t>(first_.size()) - 1; }
    const DiagonalChain* begin(std::int32_t key) const { return chains_.data() + first_[key]; }
    const DiagonalChain* end(std::int32_t key) const { return chains_.data() + first_[key + 1]; }
    std::size_t Count() const { return chains_.size(); }

private:
    std::vector<std::uint32_t> first_;
    std::vector<DiagonalChain> chains_;
};

} // namespace rastrel
