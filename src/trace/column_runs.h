// The runs of the column pass, found by sweeping the rows of the ink mask: a column's run of black
// pixels ends where the pixel below is not black or where the pixel and the one below have black
// neighbours on both sides (inside a black area); runs of one pixel are dropped.
#pragma once

#include "raster/ink_mask.h"
#include "trace/grouped_runs.h"

namespace rastrel {

// Runs grouped by column, top to bottom; Run::First and Run::Last are the rows of the two ends.
GroupedRuns ColumnRuns(const InkMask& mask);
// The same for the columns of mask words firstWord … endWord - 1 alone: line 0 is column
// 64 x firstWord.
GroupedRuns ColumnRuns(const InkMask& mask, std::size_t firstWord, std::size_t endWord);

} // namespace rastrel
