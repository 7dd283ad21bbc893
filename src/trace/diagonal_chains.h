// The 45-degree chains of the ink mask. A link is a black pixel (x, y) with a black
// (x + 1, y + dy) whose two corner pixels are not black; a chain is a maximal run of consecutive
// links on one diagonal. dy = +1 gives the lines that fall to the right, dy = -1 those that rise.
#pragma once

#include "raster/ink_mask.h"
#include "trace/grouped_runs.h"

namespace rastrel {

// Chains grouped by diagonal: x - y + H - 1 for falling ones, x + y for rising ones; within a
// diagonal in the order of increasing x. Run::First is the row of the first pixel, Run::Last
// the row of the last link, whose far pixel is one row further in the direction dy.
GroupedRuns DiagonalChains(const InkMask& mask, int dy);
// The same for the diagonals firstKey … endKey - 1 alone: line 0 is diagonal firstKey.
GroupedRuns DiagonalChains(const InkMask& mask, int dy, std::int32_t firstKey, std::int32_t endKey);

// The number of diagonals of either direction: width + height - 1, 0 for an empty mask. Throws
// Error for a picture whose diagonals cannot all be numbered.
std::int32_t DiagonalCount(const InkMask& mask);

} // namespace rastrel
