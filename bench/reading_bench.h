// The reading benchmark: for the layout files the layouts benchmark left in its folder, how long
// the readers take against the plainest reading of the same bytes. For each file: one plain read
// of its bytes (warm cache), decoding alone (the bytes already in memory, the rows handed to a sink
// that keeps nothing), the load of the direct road (the file read in pieces into the trace's ink
// mask) and of the cleanup road (into the cleanup's planes), each load in a child of its own with
// its peak memory; and, once for the sheet, the writing of a fresh ink mask of its size, the least
// a load into the mask can cost.
#pragma once

#include "layout_bench.h"

#include <filesystem>

namespace rastrel::bench {

// Returns 0, or 1 when a file is missing or could not be read (the table says which).
int RunReadingBench(const LayoutBenchOptions& options);

// The hostile files of the tests' support (a few hundred bytes claiming pictures their data
// cannot fill) and the run-length bitmaps that really describe a sheet of 2^32 pixels, written to
// --keep DIR or a temporary folder: for each, the load of this build into the ink mask and into
// the cleanup's planes, and each --cli command (or `defaultCli`) with every --passes count, in
// children pinned to one core, with the time until they end and their peak memory.
int RunHostileBench(const LayoutBenchOptions& options, const std::filesystem::path& defaultCli);

} // namespace rastrel::bench
