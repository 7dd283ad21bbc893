// Several inputs converted at once: a pool of worker threads that take the inputs in order, each
// job's messages held back and printed in input order, and the exit status of the whole batch.
#pragma once

#include "exit_codes.h"

#include <cstddef>
#include <functional>
#include <ostream>

namespace rastrel::cli {

// The number of conversions to run at once for `-j requested`: 0 means one per core.
unsigned JobCount(int requested);

// Converts one input: writes its result line to `out` and its complaints to `err`, returns the
// exit status it earns (ExitOk, ExitFailed or ExitInterrupted).
using JobFunction = std::function<int(std::size_t input, std::ostream& out, std::ostream& err)>;

// Runs `convert` for inputs 0 .. count - 1 on `workers` threads. Each input's lines go to
// std::cout and std::cerr once it and every input before it are done, so the output reads as
// if the inputs had been converted one after the other. After Ctrl-C no further input is
// started, the running ones stop, and the lines of those that finished are still printed.
// With `showSummary`, one line "k of n done" on stderr stands for the progress bars.
// Returns ExitOk, ExitFailed when any input failed, or ExitInterrupted.
int RunJobs(std::size_t count, unsigned workers, const JobFunction& convert, bool showSummary);

} // namespace rastrel::cli
