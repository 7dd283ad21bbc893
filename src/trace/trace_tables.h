// The runs and chains of the scan's six passes, computed before the scan replays them line by
// line: the rows' runs, the columns' runs and the chains of both diagonal directions, each cut
// into bands of lines that the work pool computes side by side. A band holds whole lines, so
// every line's runs come out exactly as one sweep of the whole picture finds them.
#pragma once

#include "raster/ink_mask.h"
#include "trace/grouped_runs.h"

#include <cstdint>
#include <vector>

namespace rastrel {

class WorkPool;

// The runs of one pass, its lines in bands side by side.
class BandedRuns {
public:
    // Band i holds lines firstLines[i] … firstLines[i + 1] - 1 (the last one up to its end).
    BandedRuns(std::vector<std::int32_t> firstLines, std::vector<GroupedRuns> bands);
    BandedRuns() = default;

    const Run* begin(std::int32_t line) const;
    const Run* end(std::int32_t line) const;

private:
    std::size_t BandOf(std::int32_t line) const;

    std::vector<std::int32_t> firstLines_;
    std::vector<GroupedRuns> bands_;
};

struct TraceTables {
    BandedRuns Rows; // line y: the row pass's runs of row y, Run::First and Last are columns
    BandedRuns Columns; // line x: the column pass's runs of column x, from the top
    BandedRuns Falling; // line x - y + H - 1: the chains of passes A and C
    BandedRuns Rising; // line x + y: the chains of passes B and D
};

// Computes the four tables of a mask that is not empty, in bands on `pool` (null: one band each,
// on the calling thread). The pool's threads only read the mask.
TraceTables MakeTraceTables(const InkMask& mask, WorkPool* pool);

} // namespace rastrel
