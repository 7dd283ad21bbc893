// The picture layouts benchmark: writes a synthetic sheet once in each layout drawing programs and
// scanners write, then for each file times a plain read of its bytes and the rastrel command end
// to end, each run a child pinned to one core whose peak memory is taken from wait4; the pinned
// run of a command, which the reading benchmark's hostile part shares.
#pragma once

#include "synthetic_drawing.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rastrel::bench {

struct LayoutBenchOptions {
    std::vector<std::string> Sheets { "A0" };
    // The rastrel commands to run, each one a column group of the table; none: the default one.
    std::vector<std::filesystem::path> Clis;
    std::vector<Layout> Layouts = AllLayouts();
    std::vector<int> Passes { 0, 3 };
    // Where the files are written and left; empty: a temporary folder removed at the end.
    std::filesystem::path Keep;
    // A file already in Keep is taken as it is instead of being written again.
    bool Reuse = false;
    int Runs = 3;
    // The core every run is pinned to; below 0, the one this program runs on when it starts.
    int Cpu = -1;
    // Options added to every run, before the input ("--threshold auto"); PREVIEW stands for a
    // preview file beside the output, removed after each run.
    std::vector<std::string> With;
};

// The options below, as the help text of a program that takes them lists them.
extern const char* const LayoutOptionsHelp;

// Takes args[i] (and the value after it, moving i on) when it is one of the layout options;
// false when it is not. Throws std::invalid_argument for a missing or bad value.
bool ParseLayoutOption(
    const std::vector<std::string>& args, std::size_t& i, LayoutBenchOptions& options);

// Runs the benchmark: progress and each run on stderr, the Markdown table on stdout. Returns 0,
// or 1 when any run of a command failed (the table says which). Throws std::runtime_error when
// it cannot start (a command that is not there, a core that is not allowed, a file not written).
int RunLayoutBench(const LayoutBenchOptions& options, const std::filesystem::path& defaultCli);

// What the benchmarks tabulate of a program run in a child pinned to one core.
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
