// How the work of one sheet scales with threads: `rastrel -t N` end to end on a sheet for every
// pass count and format asked for, each run a child pinned to the given cores, with its peak
// memory; then the DXF writing alone of the sheet's segment list, into memory and into a file,
// on pools of the same sizes. Prints Markdown tables on stdout.
//
//   threads_bench [--cli RASTREL] [--cpus 8-14] [--threads 1,2,4,8,0] [--passes 0,3,16]
//                 [--formats txt,dxf] [--runs 3] SHEET.bmp
//
// A thread count of 0 stands for every core of --cpus.
#include "bench_clock.h"
#include "child_run.h"

#include "app/drawing.h"
#include "common/host.h"
#include "common/work_pool.h"
#include "export/dxf_writer.h"
#include "export/file_output.h"
#include "export/writer_progress.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace rastrel;
using namespace rastrel::bench;

namespace {

// Splits on commas and expands each item holding a dash into its inclusive range, so "8-14" gives
// the seven numbers 8 to 14 and "1,4-6" gives 1, 4, 5, 6. A range whose end is below its start
// adds nothing. Text that does not begin with a number makes std::stoi throw, which main reports.
std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> numbers;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // The first dash is taken as the range sign wherever it stands, so a negative number
        // cannot be written: "-1" would leave empty text before the dash, and std::stoi throws on
        // that.
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            numbers.push_back(std::stoi(item));
            continue;
        }
        for (int i = std::stoi(item.substr(0, dash)); i <= std::stoi(item.substr(dash + 1)); ++i)
            numbers.push_back(i);
    }
    return numbers;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        words.push_back(item);
    return words;
}

// The buffer bounds the result at 31 characters; snprintf cuts off anything longer instead of
// overrunning it.
std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The defaults go through the same parsers as the command line, so an option given there replaces
// its whole list and adds nothing to it. Sheet has no default, and Parse rejects a command line
// that leaves it empty.
struct Options {
    std::string Cli = RASTREL_CLI;
    std::vector<int> Cpus = Numbers("8-14");
    std::vector<int> Threads = Numbers("1,2,4,8,0");
    std::vector<int> Passes = Numbers("0,3,16");
    std::vector<std::string> Formats = Words("txt,dxf");
    int Runs = 3;
    fs::path Sheet;
};

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference: taking a value also moves the loop past it, so the value is not
        // read as an argument of its own.
        auto value = [&] {
            if (++i >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return std::string(argv[i]);
        };
        if (arg == "--cli")
            o.Cli = value();
        else if (arg == "--cpus")
            o.Cpus = Numbers(value());
        else if (arg == "--threads")
            o.Threads = Numbers(value());
        else if (arg == "--passes")
            o.Passes = Numbers(value());
        else if (arg == "--formats")
            o.Formats = Words(value());
        else if (arg == "--runs")
            o.Runs = std::stoi(value());
        else
            o.Sheet = arg;
    }
    if (o.Sheet.empty())
        throw std::invalid_argument("no sheet given");
    // Resolved only after the whole command line is read, because --cpus may come after --threads.
    // With the defaults, cores 8-14 turn the list 1,2,4,8,0 into 1,2,4,8,7.
    for (int& t : o.Threads)
        if (t == 0)
            t = static_cast<int>(o.Cpus.size());
    return o;
}

// Prints one table row for each pair of pass count and format. Every cell is the median time of
// o.Runs child processes, and the first thread count in the list is the base for the speed-ups of
// the others. One failing child ends the whole benchmark by an exception.
void EndToEnd(const Options& o, const fs::path& folder)
{
    std::cout << "| `-p` | format |";
    for (int t : o.Threads)
        std::cout << " `-t " << t << "` |";
    std::cout << " peak `-t 1` | peak `-t " << o.Threads.back() << "` |\n|---|---|";
    // One right-aligned column for each thread count and two for the peaks; the two left-aligned
    // ones are already written above. Five thread counts give 5 + 2 = 7 here, 9 in all.
    for (std::size_t i = 0; i < o.Threads.size() + 2; ++i)
        std::cout << "---:|";
    std::cout << "\n";
    for (int passes : o.Passes)
        for (const std::string& format : o.Formats) {
            // Keyed by thread count, not by position in the list, so a count given twice shares
            // one entry.
            std::map<int, double> seconds;
            std::map<int, std::uint64_t> peak;
            for (int t : o.Threads) {
                std::vector<double> times;
                for (int run = 0; run < o.Runs; ++run) {
                    // Every run of a format writes the same output path in the scratch folder, so
                    // results do not pile up there.
                    const ChildRun r = RunPinned(
                        { o.Cli, "-q", "-t", std::to_string(t), "-p", std::to_string(passes), "-f",
                            format, "-o", (folder / ("out." + format)).string(), o.Sheet.string() },
                        o.Cpus);
                    if (r.Status != 0)
                        throw std::runtime_error("rastrel failed: " + r.Output);
                    times.push_back(r.Seconds);
                    // Time is reduced to a median, but memory keeps the highest peak of the runs.
                    peak[t] = std::max(peak[t], r.PeakBytes);
                    // Progress goes to stderr so that stdout holds nothing but the tables.
                    std::cerr << "-p " << passes << " -f " << format << " -t " << t << ": "
                              << Fixed(r.Seconds, 3) << " s, " << r.PeakBytes / 1000000 << " MB\n";
                }
                seconds[t] = Median(times);
            }
            std::cout << "| " << passes << " | " << format << " |";
            const double one = seconds[o.Threads.front()];
            for (int t : o.Threads) {
                const double speedUp = one / seconds[t];
                std::cout << " " << Fixed(seconds[t], 3) << " s";
                if (t != o.Threads.front())
                    std::cout << " (" << Fixed(speedUp, 2) << "×, "
                              << Fixed(100 * speedUp / (t / static_cast<double>(o.Threads.front())),
                                     0)
                              << " %)";
                std::cout << " |";
            }
            std::cout << " " << peak[o.Threads.front()] / 1000000 << " MB | "
                      << peak[o.Threads.back()] / 1000000 << " MB |\n";
        }
}

// Converts the sheet once, outside all timing, then writes the same segment list again and again,
// so the figures cover the writer alone. Each thread count gets its own pool, handed to the writer
// through the host.
void DxfWriting(const Options& o, const fs::path& folder)
{
    Drawing drawing;
    drawing.PassCount = 0;
    SilentHost loading;
    if (drawing.ScanData(o.Sheet, loading) != ConversionResult::Completed)
        throw std::runtime_error("the sheet could not be converted");
    drawing.ScaleFactor = 0.08467f;
    const SegmentList& list = drawing.List;
    std::cout << "\nDXF writing of " << list.SegmentCount() << " segments:\n\n"
              << "| threads | into memory | speed-up | into a file | speed-up |\n"
              << "|---:|---:|---:|---:|---:|\n";
    // Declared outside the loop over thread counts, so the storage grown for the first count
    // serves the later ones too.
    StringSink sink;
    double memoryOne = 0, fileOne = 0;
    for (int t : o.Threads) {
        // Declared before the host that points to it, so it is destroyed after the host.
        WorkPool pool(static_cast<unsigned>(t));
        SilentHost host;
        host.Pool = &pool;
        std::vector<double> memory, file;
        // One untimed run and then 2 * o.Runs timed ones: with 3 runs asked for, 7 writes give 6
        // samples.
        for (int run = 0; run < 2 * o.Runs + 1; ++run) {
            sink.Bytes.clear(); // its storage, touched by the run before, stays
            WriterProgress progress(host, list.SegmentCount());
            const auto start = std::chrono::steady_clock::now();
            WriteDxf(sink, list, drawing.ScaleFactor, progress);
            if (run > 0) // the first run touches the sink's storage
                memory.push_back(SecondsSince(start));
        }
        for (int run = 0; run < o.Runs; ++run) {
            // The clock covers the whole SaveData2 call, file handling included, where the memory
            // figure above covers only WriteDxf.
            const auto start = std::chrono::steady_clock::now();
            if (SaveData2(folder / "list.dxf", list, drawing.ScaleFactor, host)
                != WriterResult::Written)
                throw std::runtime_error("the DXF file was not written");
            file.push_back(SecondsSince(start));
        }
        const double m = Median(memory), f = Median(file);
        // The first thread count sets both bases before its row is printed, so that row shows
        // 1.00× twice.
        if (t == o.Threads.front()) {
            memoryOne = m;
            fileOne = f;
        }
        std::cout << "| " << t << " | " << Fixed(m * 1000, 1) << " ms | " << Fixed(memoryOne / m, 2)
                  << "× | " << Fixed(f * 1000, 1) << " ms | " << Fixed(fileOne / f, 2) << "× |\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options o = Parse(argc, argv);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : o.Cpus)
            CPU_SET(cpu, &set);
        // Pid 0 means the calling thread, and threads it creates later inherit the mask. This must
        // therefore come before DxfWriting builds its pools, or their workers could run on other
        // cores.
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            throw std::runtime_error("cannot pin to the cores asked for");
        // The process id in the name keeps two benchmarks running at once out of each other's
        // files.
        const fs::path folder
            = fs::temp_directory_path() / ("threads_bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        EndToEnd(o, folder);
        DxfWriting(o, folder);
        fs::remove_all(folder);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "threads_bench: " << e.what() << "\n";
        return 1;
    }
}
