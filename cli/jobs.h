// Several inputs converted at once: a pool of worker threads that take the inputs in order, each
// job's messages held back and printed in input order, and the exit status of the whole batch.
#pragma once

#include "exit_codes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>

namespace rastrel::cli {

// How many inputs may be started beyond the oldest one not yet printed, per worker: a slow input
// holds back only this many finished ones, so the lines that wait for printing are bounded by the
// number of workers, not by the number of inputs.
inline constexpr std::size_t LeadPerWorker = 8;

// The number of conversions to run at once for `-j requested`: 0 means one per core.
unsigned JobCount(int requested);

// The threads one conversion may use for `-t requested` (0: every core) while `jobs` conversions
// run at once on a machine of `cores`: the jobs and their threads together never outnumber the
// cores, and every conversion keeps at least its own thread.
unsigned ThreadsPerConversion(int requested, unsigned jobs, unsigned cores);

// Converts one input: writes its result line to `out` and its complaints to `err`, returns the
// exit status it earns (ExitOk, ExitFailed or ExitInterrupted).
using JobFunction = std::function<int(std::size_t input, std::ostream& out, std::ostream& err)>;

// Runs `convert` for inputs 0 .. count - 1 on `workers` threads (no more than there are inputs).
// Each input's lines go to `out` and `err` once it and every input before it are done, so the
// output reads as if the inputs had been converted one after the other; only the calling thread
// writes to the two streams. An input is started only while it lies fewer than
// workers x LeadPerWorker places after the oldest input not yet printed. Once `interrupt` is set
// no further input is started; the running ones, which see the same flag through their host, are
// awaited, and the lines of those that finished are still printed. With `showSummary`, one line
// "k of n done" on `err` stands for the progress bars.
// Returns ExitOk, ExitFailed when any input failed, or ExitInterrupted.
int RunJobs(std::size_t count, unsigned workers, const JobFunction& convert,
    const std::atomic<bool>& interrupt, std::ostream& out, std::ostream& err, bool showSummary);

} // namespace rastrel::cli
