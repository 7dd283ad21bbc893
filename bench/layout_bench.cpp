/*
 * Writes synthetic sheets in the chosen layouts, times a plain read of each file and then the
 * given commands on it, and prints one Markdown table per sheet. RunLayoutBench drives it:
 * MakeFiles must have put the files in place before ReadOnce and Measure use them, and Measure
 * starts its runs through RunPinned. Results gather as a Cell for each command and number of
 * passes, inside a Row for each layout, until PrintTable lays them out. Progress goes to stderr
 * and the tables to stdout, so the two can be redirected apart.
 */
#include "layout_bench.h"

#include "bench_clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace rastrel::bench {

// The defaults named here repeat those of LayoutBenchOptions (passes 0,3 and 3 runs), and the
// options those of ParseLayoutOption, so a change in either place has to be made here too.
const char* const LayoutOptionsHelp
    = "  --cli PATH        a rastrel to run (again for a second one, shown beside the first);\n"
      "                    default: the one built with the benchmarks\n"
      "  --layouts L,L...  the layouts (default all: bmp1,bmp8,bmp24,bmp32,pgm,pbm,tiff-g4,\n"
      "                    tiff-grey,tiff-rgb,png1,png-grey,png-rgb)\n"
      "  --passes N,N...   the cleanup iterations to run (default 0,3)\n"
      "  --keep DIR        write the files into DIR and leave them there\n"
      "  --reuse           with --keep: take the files already in DIR as they are\n"
      "  --runs N          runs of each measurement (default 3; the median is shown)\n"
      "  --cpu N           the core to pin the runs to (default: the one the benchmark starts "
      "on)\n"
      "  --with \"OPTIONS\"  options for every run, e.g. \"--threshold auto\"; PREVIEW in them\n"
      "                    names a preview file beside the output\n";

namespace {

    namespace fs = std::filesystem;

    // Empty items are dropped: "0,,3" and "0,3," both give two items, while "," gives none, which
    // ParseLayoutOption reports as an error.
    std::vector<std::string> SplitList(const std::string& text)
    {
        std::vector<std::string> items;
        std::stringstream list(text);
        for (std::string item; std::getline(list, item, ',');)
            if (!item.empty())
                items.push_back(item);
        return items;
    }

    // Accepts a decimal number from `least` to 1,000,000, so 0 passes when `least` is 0. strtol
    // stops at the first character it cannot use, so "3x" leaves `end` on the x and is refused;
    // empty text would leave it on the terminator and needs its own test. errno is cleared first
    // because strtol sets it on overflow but never resets it. The upper bound keeps the cast to
    // int exact.
    int PositiveNumber(const std::string& text, const std::string& option, int least)
    {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || value < least || value > 1'000'000)
            throw std::invalid_argument(option + " wants a whole number of at least "
                + std::to_string(least) + ", not '" + text + "'");
        return static_cast<int>(value);
    }

    // The resident memory of this process now, from /proc (0 when it cannot be read).
    std::uint64_t OwnResidentBytes()
    {
        std::ifstream status("/proc/self/status");
        // The line gives the size in kB after the six characters of "VmRSS:"; strtoull skips the
        // blanks before the number and stops at the unit.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
        return 0;
    }

    // Pins this process to one core for its lifetime, and gives the old set back at the end.
    class Pinning {
    public:
        explicit Pinning(int wanted)
        {
            // The old set is read before anything changes: the choice of core is checked against
            // it, and the destructor restores it.
            if (sched_getaffinity(0, sizeof old_, &old_) != 0)
                throw std::runtime_error("cannot read this process's cores");
            cpu_ = wanted >= 0 ? wanted : sched_getcpu();
            // The range tests come before CPU_ISSET, so the set is not asked about the -1 that
            // sched_getcpu returns on failure or about a number beyond its size.
            if (cpu_ < 0 || cpu_ >= CPU_SETSIZE || !CPU_ISSET(cpu_, &old_)) {
                // The current core is always allowed; a core asked for may not be.
                if (wanted >= 0)
                    throw std::runtime_error(
                        "core " + std::to_string(wanted) + " is not one this process may use");
                // Reached only when no particular core was asked for: takes the lowest core the
                // process may use.
                for (cpu_ = 0; cpu_ < CPU_SETSIZE && !CPU_ISSET(cpu_, &old_); ++cpu_) { }
            }
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu_, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                throw std::runtime_error("cannot pin to core " + std::to_string(cpu_));
        }
        // A copy would restore the old set when it was destroyed, while the first object still
        // counted on the pin.
        Pinning(const Pinning&) = delete;
        Pinning& operator=(const Pinning&) = delete;
        ~Pinning() { sched_setaffinity(0, sizeof old_, &old_); }

        int Cpu() const { return cpu_; }

    private:
        cpu_set_t old_ {};
        int cpu_ = 0;
    };

    // Reads the whole file with read() in pieces of `buffer`'s size; the seconds it took.
    double ReadOnce(const fs::path& file, std::vector<char>& buffer)
    {
        // The clock starts before open, so the time includes opening and closing the file as well
        // as reading it.
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + file.string());
        std::uint64_t total = 0;
        for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // The descriptor is a plain int with no owner, so it has to be closed by hand
                // before the throw.
                close(fd);
                throw std::runtime_error("cannot read " + file.string());
            }
            total += static_cast<std::uint64_t>(n);
        }
        close(fd);
        const double seconds = SecondsSince(start);
        // Checked after the clock has stopped, so the size lookup does not count. A file that
        // changed length during the read would otherwise give a time for the wrong amount of data.
        if (total != fs::file_size(file))
            throw std::runtime_error("read fewer bytes than " + file.string() + " holds");
        return seconds;
    }

    // One command at one number of passes on one file: the median time, the highest peak.
    struct Cell {
        // Measure returns at the first failing run and leaves Seconds at 0, so this has to be
        // tested before the time is shown, as PrintTable does.
        bool Failed = false;
        double Seconds = 0;
        std::uint64_t PeakBytes = 0;
        std::optional<long> Segments; // the count the command printed, when every run agreed
        std::string Why; // for a failure: the exit status and the command's first line
    };

    // Takes the first match anywhere in the output: "x: 1234 segments" gives 1234. The digits must
    // be unbroken, so ": 1,234 segments" gives nothing. The pattern is static and so compiled
    // once, not again for each run.
    std::optional<long> SegmentCount(const std::string& output)
    {
        static const std::regex pattern(R"(: (\d+) segments)");
        std::smatch m;
        if (std::regex_search(output, m, pattern))
            return std::stol(m[1].str());
        return std::nullopt;
    }

    // Without a newline, find returns npos and substr gives the whole text.
    std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    // The words, each after a space.
    std::string Joined(const std::vector<std::string>& words)
    {
        std::string text;
        for (const std::string& word : words)
            text += " " + word;
        return text;
    }

    // Commas go in from the right, so the positions still to come stay valid: 1234567 has 7
    // digits, so the first goes in at 4 ("1234,567") and the next at 1 ("1,234,567"). The position
    // is signed because numbers of one or two digits start below 0 and must skip the loop.
    std::string Thousands(std::uint64_t value)
    {
        std::string digits = std::to_string(value);
        for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(static_cast<std::size_t>(at), ",");
        return digits;
    }

    // `format` must hold exactly one conversion for a double; snprintf cuts a result longer than
    // the buffer.
    std::string Format(const char* format, double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    // Decimal megabytes, halves rounded up: 1,499,999 bytes give "1 MB" and 1,500,000 give "2 MB".
    std::string Megabytes(std::uint64_t bytes)
    {
        return Thousands(static_cast<std::uint64_t>(static_cast<double>(bytes) / 1e6 + 0.5))
            + " MB";
    }

    // Drops decimals as the size grows: 2,345,678 bytes give "2.35 MB", 12,345,678 give "12.3 MB"
    // and 123,456,789 give "123 MB".
    std::string FileSize(std::uint64_t bytes)
    {
        const double mb = static_cast<double>(bytes) / 1e6;
        return mb >= 100 ? Megabytes(bytes) : Format(mb >= 10 ? "%.1f MB" : "%.2f MB", mb);
    }

    // Picks unit and decimals by size: 0.0005 gives "0.500 ms", 0.05 "50.0 ms", 0.5 "0.500 s", 5
    // "5.00 s" and 50 "50.0 s".
    std::string Time(double seconds)
    {
        if (seconds < 0.1)
            return Format(seconds < 0.001 ? "%.3f ms" : "%.1f ms", seconds * 1e3);
        return Format(seconds < 1 ? "%.3f s" : seconds < 10 ? "%.2f s" : "%.1f s", seconds);
    }

    // One line of the table. RunLayoutBench fills Cells in the order of the commands and passes,
    // and PrintTable finds them by the same positions, so both must walk the same lists.
    struct Row {
        Layout Id;
        fs::path File;
        std::uint64_t Bytes = 0;
        double ReadSeconds = 0;
        std::vector<std::vector<Cell>> Cells; // [command][passes]
    };

    // MakeFiles and RunLayoutBench both get the name from here, so the file measured is the one
    // written, and --reuse finds those of an earlier run.
    fs::path FileOf(const fs::path& folder, const Sheet& sheet, Layout layout)
    {
        return folder / (sheet.Name + "-" + LayoutName(layout) + LayoutExtension(layout));
    }

    // Every layout's file in the folder: taken as it is with `reuse` when there, else written (to
    // a temporary name, then renamed, so that a file under its own name is always complete).
    void MakeFiles(
        const Sheet& sheet, const std::vector<Layout>& layouts, const fs::path& folder, bool reuse)
    {
        // Drawn when the first file has to be written, then shared by the others; if every file is
        // reused, the sheet is not drawn at all. It is released on return, before the runs start.
        std::optional<BitCanvas> canvas;
        for (const Layout layout : layouts) {
            const fs::path file = FileOf(folder, sheet, layout);
            if (reuse && fs::exists(file)) {
                std::cerr << "reusing " << file.string() << "\n";
                continue;
            }
            if (!canvas) {
                const auto start = std::chrono::steady_clock::now();
                canvas.emplace(DrawSheet(sheet));
                std::cerr << "drew " << sheet.Name << " in " << Time(SecondsSince(start)) << "\n";
            }
            const auto start = std::chrono::steady_clock::now();
            fs::path part = file;
            part += ".part";
            WriteLayout(*canvas, sheet.Dpi, layout, part);
            // Both names lie in one folder, so the rename replaces an older file in one step.
            fs::rename(part, file);
            std::cerr << "wrote " << file.string() << " (" << FileSize(fs::file_size(file))
                      << ") in " << Time(SecondsSince(start)) << "\n";
        }
    }

    // Builds the command line once and runs it up to `runs` times. The words of `with` follow the
    // fixed options and precede the input file; only a word that is exactly PREVIEW is replaced,
    // not one that contains it.
    Cell Measure(const fs::path& cli, int passes, const std::vector<std::string>& with,
        const fs::path& file, const fs::path& out, int runs, int cpu, const std::string& label)
    {
        fs::path preview = out;
        preview.replace_extension(".preview.png");
        std::vector<std::string> args { cli.string(), "-q", "-p", std::to_string(passes), "-f",
            "txt", "-o", out.string() };
        for (const std::string& option : with)
            args.push_back(option == "PREVIEW" ? preview.string() : option);
        args.push_back(file.string());
        std::vector<double> seconds;
        Cell cell;
        for (int r = 0; r < runs; ++r) {
            const CommandRun run = RunPinned(args, cpu);
            // Both outputs go before the status is looked at, so a failing run leaves nothing
            // behind and the next one starts without old files. Removing a file that does not
            // exist is no error, as with the preview when no option asked for one.
            fs::path written = out;
            written.replace_extension(".txt");
            fs::remove(written);
            fs::remove(preview);
            const auto segments = SegmentCount(run.Output);
            std::cerr << label << " -p " << passes << " run " << r + 1 << ": " << Time(run.Seconds)
                      << ", peak " << Megabytes(run.PeakBytes) << ", ";
            if (run.Status != 0) {
                std::cerr << "exit " << run.Status << ": " << FirstLine(run.Output) << "\n";
                cell.Failed = true;
                cell.Why = "exit " + std::to_string(run.Status) + ": " + FirstLine(run.Output);
                return cell; // a command that fails does not do better the second time
            }
            std::cerr << (segments ? Thousands(static_cast<std::uint64_t>(*segments)) : "?")
                      << " segments\n";
            seconds.push_back(run.Seconds);
            cell.PeakBytes = std::max(cell.PeakBytes, run.PeakBytes);
            // Once two runs differ the count stays empty: with 120, 121, 121 the second run resets
            // it, and the third compares 121 with nothing and resets it again.
            if (r == 0)
                cell.Segments = segments;
            else if (cell.Segments != segments)
                cell.Segments.reset();
        }
        // Needs at least one run, which ParseLayoutOption ensures for --runs. For an even number
        // Median takes the upper of the middle two: of 4 runs, the third fastest.
        cell.Seconds = Median(seconds);
        return cell;
    }

    // 0 gives "A" and 1 gives "B"; the letters are shown only when more than one command is
    // compared.
    std::string CommandLetter(std::size_t index) { return std::string(1, char('A' + index)); }

    // Each command takes two columns per number of passes and one for the segments, after three
    // shared ones: two commands with passes 0,3 make 3 + 2 * (2 * 2 + 1) = 13. Header, rule and
    // rows are built separately and must keep to that count.
    void PrintTable(const Sheet& sheet, const std::vector<Row>& rows,
        const std::vector<fs::path>& clis, const std::vector<int>& passes)
    {
        const double pixels = double(sheet.Width) * sheet.Height;
        const bool several = clis.size() > 1;
        std::string header = "| layout | file size | read once |";
        std::string rule = "|---|---:|---:|";
        for (std::size_t c = 0; c < clis.size(); ++c) {
            const std::string suffix = several ? " (" + CommandLetter(c) + ")" : "";
            for (const int p : passes) {
                header += " -p " + std::to_string(p) + suffix + " | -p " + std::to_string(p)
                    + " peak" + suffix + " |";
                rule += "---:|---:|";
            }
            header += " segments" + suffix + " |";
            rule += "---:|";
        }
        std::printf("\n%s\n%s\n", header.c_str(), rule.c_str());
        // Collected while the rows print and listed afterwards, since other text between the rows
        // would end the Markdown table.
        std::vector<std::string> failures;
        for (const Row& row : rows) {
            std::string line = "| " + LayoutName(row.Id) + " | " + FileSize(row.Bytes) + " | "
                + Time(row.ReadSeconds) + " |";
            for (std::size_t c = 0; c < clis.size(); ++c) {
                std::string segments;
                for (std::size_t p = 0; p < passes.size(); ++p) {
                    const Cell& cell = row.Cells[c][p];
                    // A failure still fills both the time and the peak column, or the cells after
                    // it would shift left.
                    if (cell.Failed) {
                        line += " fails | – |";
                        failures.push_back(LayoutName(row.Id)
                            + (several ? ", " + CommandLetter(c) : "") + ", -p "
                            + std::to_string(passes[p]) + ": " + cell.Why);
                    } else {
                        // The ratio is the peak over the pixels of the sheet: 250,000,000 bytes
                        // for 100,000,000 pixels print as "2.50 B/px".
                        line += " " + Time(cell.Seconds) + " | " + Megabytes(cell.PeakBytes) + " ("
                            + Format("%.2f", double(cell.PeakBytes) / pixels) + " B/px) |";
                    }
                    // One entry per number of passes in a single column, such as "1,200 / 950"; a
                    // dash stands where no agreed count exists.
                    segments += (p ? " / " : "")
                        + (cell.Segments ? Thousands(static_cast<std::uint64_t>(*cell.Segments))
                                         : std::string("–"));
                }
                line += " " + segments + " |";
            }
            std::printf("%s\n", line.c_str());
        }
        if (!failures.empty()) {
            std::printf("\nFailed runs:\n\n");
            for (const auto& f : failures)
                std::printf("- %s\n", f.c_str());
        }
        std::fflush(stdout);
    }

} // namespace

bool ParseLayoutOption(
    const std::vector<std::string>& args, std::size_t& i, LayoutBenchOptions& options)
{
    const std::string& arg = args[i];
    const bool takesValue = arg == "--cli" || arg == "--layouts" || arg == "--passes"
        || arg == "--keep" || arg == "--runs" || arg == "--cpu" || arg == "--with";
    if (!takesValue && arg != "--reuse")
        return false;
    if (arg == "--reuse") {
        options.Reuse = true;
        return true;
    }
    if (i + 1 >= args.size())
        throw std::invalid_argument(arg + " wants a value");
    // Leaves i on the value, so the caller's own increment moves to the next option.
    const std::string& value = args[++i];
    if (arg == "--cli") {
        options.Clis.emplace_back(value);
    } else if (arg == "--layouts") {
        // The defaults are cleared first, so a repeated --layouts replaces the earlier list, as
        // --passes does, while --cli and --with add to theirs.
        options.Layouts.clear();
        for (const auto& name : SplitList(value))
            options.Layouts.push_back(LayoutByName(name));
        if (options.Layouts.empty())
            throw std::invalid_argument("--layouts wants at least one layout");
    } else if (arg == "--passes") {
        options.Passes.clear();
        for (const auto& n : SplitList(value))
            options.Passes.push_back(PositiveNumber(n, "--passes", 0));
        if (options.Passes.empty())
            throw std::invalid_argument("--passes wants at least one number");
    } else if (arg == "--keep") {
        options.Keep = value;
    } else if (arg == "--with") {
        std::istringstream words(value);
        // Splits at white space only; quotes inside the value have no meaning, so a single option
        // cannot contain a space.
        for (std::string word; words >> word;)
            options.With.push_back(word);
    } else if (arg == "--runs") {
        options.Runs = PositiveNumber(value, "--runs", 1);
    } else {
        // The last branch stands for --cpu, so a new option that takes a value needs a branch of
        // its own above, besides its place in takesValue. The least value of 0 keeps the negative
        // "current core" setting out of reach of the command line.
        options.Cpu = PositiveNumber(value, "--cpu", 0);
    }
    return true;
}

int RunLayoutBench(const LayoutBenchOptions& options, const fs::path& defaultCli)
{
    const std::vector<fs::path> clis
        = options.Clis.empty() ? std::vector<fs::path> { defaultCli } : options.Clis;
    // Checked before the drawing and writing, so that a mistyped path does not show up only after
    // that work.
    for (const auto& cli : clis)
        if (access(cli.c_str(), X_OK) != 0)
            throw std::runtime_error("no command " + cli.string() + " to run (see --cli)");
    if (options.Reuse && options.Keep.empty())
        throw std::runtime_error("--reuse takes the files of --keep DIR");

    std::vector<Sheet> sheets;
    for (const auto& name : options.Sheets)
        sheets.push_back(SheetByName(name));

    const bool temporary = options.Keep.empty();
    // The process id in the name keeps two benchmarks running at once out of each other's folder.
    const fs::path folder = temporary
        ? fs::temp_directory_path() / ("rastrel-layouts-" + std::to_string(getpid()))
        : options.Keep;
    fs::create_directories(folder);
    // Removes the temporary folder on every return and on an exception that is caught further up;
    // an empty path marks a folder to keep. The error_code form of remove_all is used because a
    // destructor must not throw.
    struct Cleanup {
        fs::path Folder;
        ~Cleanup()
        {
            if (!Folder.empty()) {
                std::error_code ignored;
                fs::remove_all(Folder, ignored);
            }
        }
    } cleanup { temporary ? folder : fs::path() };

    // Lives until the function returns, so this process's own reads run on the same core as the
    // commands. Declared after `cleanup`, it is destroyed first.
    const Pinning pinning(options.Cpu);
    std::vector<char> buffer(std::size_t { 4 } << 20);
    std::fill(buffer.begin(), buffer.end(), 0); // touched now, so no read pays for the pages
    int result = 0;
    for (const Sheet& sheet : sheets) {
        MakeFiles(sheet, options.Layouts, folder, options.Reuse);
        std::printf("\n%s: %d x %d pixels (%.1f Mpx) at %d dpi; files in %s\n", sheet.Name.c_str(),
            sheet.Width, sheet.Height, double(sheet.Width) * sheet.Height / 1e6, sheet.Dpi,
            folder.string().c_str());
        // On Linux ru_maxrss carries over execv, so a child's peak can include what it held as a
        // fresh copy of this process; the resident memory printed here shows how large that share
        // may be.
        std::printf("Pinned to core %d; median of %d runs (peak: the highest of them); this "
                    "benchmark's own resident memory %s; load average at the start %s\n",
            pinning.Cpu(), options.Runs, Megabytes(OwnResidentBytes()).c_str(),
            LoadAverage().c_str());
        for (std::size_t c = 0; c < clis.size(); ++c)
            std::printf("%s%s -q -p N -f txt -o OUT%s FILE\n",
                clis.size() > 1 ? (CommandLetter(c) + ": ").c_str() : "Command: ",
                clis[c].string().c_str(), Joined(options.With).c_str());
        std::fflush(stdout);

        std::vector<Row> rows;
        for (const Layout layout : options.Layouts) {
            Row row;
            row.Id = layout;
            row.File = FileOf(folder, sheet, layout);
            row.Bytes = fs::file_size(row.File);
            ReadOnce(row.File, buffer); // the warm-up: the file is in the page cache from here
            std::vector<double> reads;
            for (int r = 0; r < options.Runs; ++r)
                reads.push_back(ReadOnce(row.File, buffer));
            row.ReadSeconds = Median(reads);
            std::cerr << sheet.Name << " " << LayoutName(layout) << ": " << FileSize(row.Bytes)
                      << ", read once " << Time(row.ReadSeconds) << "\n";
            // One output name serves all commands and passes of a layout, which works because the
            // runs follow one another and Measure removes the file after each.
            const fs::path out = folder / (sheet.Name + "-" + LayoutName(layout) + "-out.txt");
            for (std::size_t c = 0; c < clis.size(); ++c) {
                std::vector<Cell> cells;
                const std::string label = sheet.Name + " " + LayoutName(layout)
                    + (clis.size() > 1 ? " " + CommandLetter(c) : "");
                for (const int passes : options.Passes) {
                    cells.push_back(Measure(clis[c], passes, options.With, row.File, out,
                        options.Runs, pinning.Cpu(), label));
                    // A failure does not stop the other runs; it only turns the final return value
                    // into 1, after the tables have been printed.
                    if (cells.back().Failed)
                        result = 1;
                }
                row.Cells.push_back(std::move(cells));
            }
            rows.push_back(std::move(row));
        }
        PrintTable(sheet, rows, clis, options.Passes);
        std::printf("\nLoad average at the end: %s\n", LoadAverage().c_str());
    }
    return result;
}

// The child pins itself and then becomes the command, while the parent gathers the output and
// reaps it. args[0] must be a path, because execv does not search PATH.
CommandRun RunPinned(const std::vector<std::string>& args, int cpu)
{
    int fds[2];
    // Close-on-exec applies to the two pipe descriptors but not to their dup2 copies, so the
    // command is left with only its stdout and stderr on the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr); // or the child would write the parent's pending output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            _exit(126);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its own write end, or read would never see the end of the output.
    close(fds[1]);
    CommandRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        run.Output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage {};
    // Waits again when a signal interrupts the call. wait4 gives the usage of this one child,
    // where getrusage would give the highest peak of all children reaped so far.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    run.Seconds = SecondsSince(start);
    // Linux reports ru_maxrss in kilobytes, hence the factor.
    run.PeakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string LoadAverage()
{
    double load[3] {};
    // getloadavg returns how many averages it could fill in, so anything but 3 would leave some of
    // them unset.
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace rastrel::bench
