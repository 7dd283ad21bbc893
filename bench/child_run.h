// A command run as a child process of a benchmark, pinned to chosen cores, with its wall time and
// its own peak resident memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastrel::bench {

struct ChildRun {
    double Seconds = 0;
    std::uint64_t PeakBytes = 0;
    int Status = 0; // exit status, or 128 + the signal
    std::string Output; // stdout and stderr together
};

// Runs a command on the cores `cpus` with its stdout and stderr captured: wall time from the fork
// to the reaping, and the child's peak resident memory as wait4 reports it.
ChildRun RunPinned(const std::vector<std::string>& args, const std::vector<int>& cpus);

// The load average over 1, 5 and 15 minutes, or "unknown".
std::string LoadAverage();

} // namespace rastrel::bench
