// Runs a program in a child pinned to one core and reports what the benchmarks tabulate: its wall
// time, its peak resident memory, its exit status and what it printed; and the machine's load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastrel::bench {

struct CommandRun {
    double Seconds = 0;
    std::uint64_t PeakBytes = 0;
    int Status = 0; // exit status, or 128 + the signal
    std::string Output; // stdout and stderr together
};

// Runs args[0] with the rest as its arguments on core `cpu`, its stdout and stderr captured: wall
// time from the fork to the reaping, and the child's peak resident memory as wait4 reports it.
CommandRun RunPinned(const std::vector<std::string>& args, int cpu);

// The load average over 1, 5 and 15 minutes, or "unknown".
std::string LoadAverage();

} // namespace rastrel::bench
