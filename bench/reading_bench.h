// The reading benchmark: for the layout files the layouts benchmark left in its folder, how long
// the readers take against the plainest reading of the same bytes. For each file: one plain read
// of its bytes (warm cache), decoding alone (the bytes already in memory, the rows handed to a sink
// that keeps nothing), the load of the direct road (the file read in pieces into the trace's ink
// mask) and of the cleanup road (into the cleanup's planes), each load in a child of its own with
// its peak memory; and, once for the sheet, the writing of a fresh ink mask of its size, the least
// a load into the mask can cost.
#pragma once

#include "layout_bench.h"

namespace rastrel::bench {

// Returns 0, or 1 when a file is missing or could not be read (the table says which).
int RunReadingBench(const LayoutBenchOptions& options);

} // namespace rastrel::bench
