/*
 * Measures readers in forked children pinned to one core, so that each time and peak memory
 * belongs to a single piece of work. Both benchmarks wrap that work in a function that returns its
 * own seconds; Repeated runs it several times through InChild and condenses the results into one
 * Timed, which Cell or Peak turns into a table cell. Seconds below 0 carry a failure along this
 * path. The reading benchmark needs files already present in the --keep folder, while the hostile
 * one writes its own and removes them again. Tables go to stdout, failures and the progress of
 * single command runs to stderr.
 */
#include "reading_bench.h"

#include "bench_clock.h"

#include "cleanup/cleanup_planes.h"
#include "common/bit_words.h"
#include "common/error.h"
#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "raster/pixel_bits.h"
#include "support/bitmap_builder.h"
#include "support/hostile_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace rastrel::bench {
namespace {

    // The bytes of a file read once in 4 MB pieces, as fast as the system gives them.
    double ReadOnce(const fs::path& file)
    {
        // 4,194,304 bytes, allocated and cleared before the clock starts, so that the first use of
        // this memory does not count as reading.
        std::vector<char> buffer(std::size_t { 4 } << 20);
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + file.string());
        while (read(fd, buffer.data(), buffer.size()) > 0) { }
        close(fd);
        return SecondsSince(start);
    }

    // A sink that keeps nothing: what is left of a load is the reading and decoding.
    class NullSink final : public RowSink {
    public:
        void Begin(const RowFormat&) override { }
        // Storing a byte of the row in a volatile member is a use the compiler may not remove, at
        // next to no cost. A row must have at least one byte.
        void Row(std::int32_t, const std::uint8_t* pixels) override { last_ = pixels[0]; }

    private:
        volatile std::uint8_t last_ = 0;
    };

    // Starts out as failed, so a result that was never filled in cannot pass for a very fast one.
    struct Timed {
        double Seconds = -1; // below 0: the phase failed
        // In units of 10^6 bytes, unlike the table of rastrel_bench.cpp, which counts 2^20.
        double PeakMb = 0;
    };

    // Runs `phase` in a child pinned to `cpu`; it reports its own time through a pipe.
    Timed InChild(int cpu, const std::function<double()>& phase)
    {
        std::fflush(stdout);
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            double seconds = -1;
            // The 0 means the calling process, so the child alone is pinned and the parent stays
            // free to move. If the core cannot be had, the phase is not run and the -1 is sent as
            // it stands.
            if (sched_setaffinity(0, sizeof one, &one) == 0) {
                try {
                    seconds = phase();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "failed: %s\n", e.what());
                }
            }
            (void)!write(fds[1], &seconds, sizeof seconds);
            // Ends the child here, without the parent's exit handlers and without going on into
            // the caller's loop.
            _exit(0);
        }
        // With the parent's write end still open, the read below would wait forever for a child
        // that died without an answer.
        close(fds[1]);
        Timed timed;
        // The double crosses as raw bytes, since both ends are the same program. A child that was
        // killed closes the pipe with nothing in it, the read comes up short and the result counts
        // as failed.
        if (read(fds[0], &timed.Seconds, sizeof timed.Seconds) != sizeof timed.Seconds)
            timed.Seconds = -1;
        close(fds[0]);
        int status = 0;
        rusage usage {};
        wait4(pid, &status, 0, &usage);
        // Linux gives kilobytes of 1024 bytes: 500,000 of them are 512,000,000 bytes, or 512 MB
        // here.
        timed.PeakMb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
        return timed;
    }

    // The median time and the highest peak of `runs` children.
    Timed Repeated(int runs, int cpu, const std::function<double()>& phase)
    {
        std::vector<double> times;
        Timed worst;
        for (int i = 0; i < runs; ++i) {
            const Timed one = InChild(cpu, phase);
            // The first failure ends the series and is returned as it is, so the caller recognises
            // it by its negative seconds.
            if (one.Seconds < 0)
                return one;
            times.push_back(one.Seconds);
            // The time is a median, which a single disturbed run does not move, but the memory is
            // the worst case seen.
            worst.PeakMb = std::max(worst.PeakMb, one.PeakMb);
        }
        worst.Seconds = Median(times);
        return worst;
    }

    std::vector<std::uint8_t> Bytes(const fs::path& file)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(file)));
        FileSource source(file);
        // Cut to the count that ReadAt returned, so that a short read leaves no zero bytes at the
        // end for the decoder to take as data.
        bytes.resize(source.ReadAt(0, bytes));
        return bytes;
    }

    double DecodeAlone(const fs::path& file)
    {
        // Read before the clock starts. The copy still counts in the child's peak memory, which is
        // why the table shows only the time for this phase.
        const std::vector<std::uint8_t> bytes = Bytes(file);
        MemorySource source(bytes);
        NullSink sink;
        const auto start = std::chrono::steady_clock::now();
        static_cast<void>(StandardPictureFormats().Read(PictureExtension(file), source, sink));
        return SecondsSince(start);
    }

    // Writing a fresh ink mask of the sheet's size, the least any load into it costs: the system
    // clears new pages before the first write, and every word is then written once.
    double FreshPlane(const Sheet& sheet)
    {
        // Started before the allocation, so that the cost of getting fresh pages is part of the
        // time.
        const auto start = std::chrono::steady_clock::now();
        WordVector words(WordsFor(sheet.Width) * static_cast<std::size_t>(sheet.Height));
        std::fill(words.begin(), words.end(), Word { 0 });
        const double seconds = SecondsSince(start);
        // Without a read that the compiler must carry out, it could drop the fill as having no
        // effect. It comes after the time is taken.
        static_cast<void>(*static_cast<volatile Word*>(&words[words.size() / 2]));
        return seconds;
    }

    double LoadInk(const fs::path& file)
    {
        const auto start = std::chrono::steady_clock::now();
        InkMaskSink sink;
        if (LoadPicture(file, sink).Missing != MissingRows::None)
            throw std::runtime_error("no rows");
        // Taking the mask out of the sink belongs to the load. The mask is released only after the
        // return value has been computed, so freeing it is not timed.
        const InkMask mask = sink.Take();
        return SecondsSince(start);
    }

    double LoadPlanes(const fs::path& file)
    {
        const auto start = std::chrono::steady_clock::now();
        CleanupPlanesSink sink;
        if (LoadPicture(file, sink).Missing != MissingRows::None)
            throw std::runtime_error("no rows");
        // Finish yields the planes and is timed with the load, as they are not to be had before
        // it.
        const CleanupPlanes planes = sink.Finish();
        return SecondsSince(start);
    }

    std::string Cell(const Timed& t, double pixels, bool withPeak)
    {
        // A failed phase has no figures to show. Otherwise a peak of 150 MB over 10^9 pixels gives
        // "150 MB (0.15 B/px)".
        if (t.Seconds < 0)
            return "fails";
        char text[96];
        if (withPeak)
            std::snprintf(text, sizeof text, "%.3f s, %.0f MB (%.2f B/px)", t.Seconds, t.PeakMb,
                t.PeakMb * 1e6 / pixels);
        else
            std::snprintf(text, sizeof text, "%.3f s", t.Seconds);
        return text;
    }

    // ---- Hostile files ---------------------------------------------------------------------

    // A load of a file that may well be refused: the time until it ends either way.
    template <class Sink, class Finish> double LoadEitherWay(const fs::path& file, Finish finish)
    {
        const auto start = std::chrono::steady_clock::now();
        Sink sink;
        try {
            // The sink is finished only for a complete picture. A refusal by an Error is an
            // expected end and keeps its time; other standard exceptions pass on to InChild, which
            // reports the phase as failed.
            if (LoadPicture(file, sink).Missing == MissingRows::None)
                finish(sink);
        } catch (const Error&) {
        }
        return SecondsSince(start);
    }

    // What a run of the command said: the segments, or the reason the first reader that tried
    // the file gave.
    std::string Outcome(const CommandRun& run)
    {
        // Keeps the first line that is not blank, unless a later one says "not a readable"; the
        // first such line then wins. With status 1, the lines "a: x" and "b: not a readable
        // picture: too short" become "exit 1: not a readable picture: too short".
        std::string line;
        for (std::size_t at = 0; at < run.Output.size();) {
            // A last line without a newline makes find return npos, which min turns into the end
            // of the text.
            const std::size_t end = std::min(run.Output.find('\n', at), run.Output.size());
            const std::string one = run.Output.substr(at, end - at);
            if (line.empty()
                || (line.find("not a readable") == std::string::npos
                    && one.find("not a readable") != std::string::npos))
                line = one;
            at = end + 1;
        }
        // Cuts off what stands before the reason. A line without that phrase keeps what follows
        // its last ": ", so "out.txt: 12 segments" becomes "12 segments".
        if (const std::size_t reason = line.find("not a readable"); reason != std::string::npos)
            line = line.substr(reason);
        else if (const std::size_t colon = line.rfind(": "); colon != std::string::npos)
            line = line.substr(colon + 2);
        return (run.Status == 0 ? "" : "exit " + std::to_string(run.Status) + ": ") + line;
    }

    // The size the header claims, as this build reads it.
    std::string Claim(const fs::path& file)
    {
        try {
            // A header that is refused is a result like the others here, so it becomes text for
            // the table and not a failure.
            const PictureInfo info = ReadPictureInfo(file);
            return std::to_string(info.Width) + " x " + std::to_string(info.Height);
        } catch (const Error&) {
            return "refused at the header";
        }
    }

    // Gives no bytes per pixel, as the pixel count of a hostile file is merely what its header
    // claims.
    std::string Peak(const Timed& t)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%.3f s, %.0f MB", t.Seconds, t.PeakMb);
        return text;
    }

} // namespace

int RunHostileBench(const LayoutBenchOptions& options, const fs::path& defaultCli)
{
    // The default command is used only when no --cli was given; it is not added to a list.
    const std::vector<fs::path> clis
        = options.Clis.empty() ? std::vector<fs::path> { defaultCli } : options.Clis;
    // The process number keeps two runs at the same time out of each other's folder.
    const fs::path folder = options.Keep.empty()
        ? fs::temp_directory_path() / ("rastrel-hostile-" + std::to_string(getpid()))
        : options.Keep;
    fs::create_directories(folder);
    // Chosen once, so that every child and command of the run shares the same core even if the
    // parent moves to another.
    const int cpu = options.Cpu >= 0 ? options.Cpu : sched_getcpu();
    std::vector<test::HostileFile> files = test::HostileFiles();
    for (test::HostileFile& big : test::BigSheetFiles())
        files.push_back(std::move(big));

    std::printf("\nHostile files, one core (%d), %d run(s) each (median time, highest peak); load "
                "average at the start %s\n",
        cpu, options.Runs, LoadAverage().c_str());
    // Explains the letters in the column heads: the first command is A, the second B.
    for (std::size_t c = 0; c < clis.size(); ++c)
        std::printf("%c: %s -q -p N -f txt -o OUT FILE\n", char('A' + c), clis[c].c_str());
    std::string header = "| file | bytes | claims | into the ink mask | into the cleanup planes |";
    std::string rule = "|---|---:|---|---:|---:|";
    // Header and rule grow together and must keep the order in which the loop below appends its
    // cells: for each command, one column per pass count and then its outcome. Two commands with
    // two pass counts give 5 + 2 * 3 = 11 columns.
    for (std::size_t c = 0; c < clis.size(); ++c) {
        for (const int p : options.Passes) {
            header += " -p " + std::to_string(p) + " (" + char('A' + c) + ") |";
            rule += "---:|";
        }
        // The text is made a std::string first, because adding a char to a plain literal would
        // move its pointer instead of joining the two.
        header += std::string(" outcome (") + char('A' + c) + ") |";
        rule += "---|";
    }
    std::printf("\n%s\n%s\n", header.c_str(), rule.c_str());
    for (const test::HostileFile& hostile : files) {
        const fs::path file = folder / (hostile.Name + "." + hostile.Extension);
        // Written just before its measurements and removed after its row, so the folder holds one
        // of these files at a time.
        test::WriteBytes(file, hostile.File);
        const Timed ink = Repeated(options.Runs, cpu,
            [&] { return LoadEitherWay<InkMaskSink>(file, [](InkMaskSink& s) { s.Take(); }); });
        const Timed planes = Repeated(options.Runs, cpu, [&] {
            return LoadEitherWay<CleanupPlanesSink>(file, [](CleanupPlanesSink& s) { s.Finish(); });
        });
        std::string line = "| " + hostile.Name + " | " + std::to_string(hostile.File.size()) + " | "
            + Claim(file) + " | " + Peak(ink) + " | " + Peak(planes) + " |";
        for (const fs::path& cli : clis) {
            // Overwritten by each run, so the table shows what the last run with the last pass
            // count said; stderr shows the outcome of each run.
            std::string outcome;
            for (const int p : options.Passes) {
                const fs::path out = folder / (hostile.Name + "-out.txt");
                std::vector<double> times;
                Timed cell;
                for (int r = 0; r < options.Runs; ++r) {
                    const CommandRun run
                        = RunPinned({ cli.string(), "-q", "-p", std::to_string(p), "-f", "txt",
                                        "-o", out.string(), file.string() },
                            cpu);
                    // Each run starts without an output file from the one before. Removing a file
                    // that was never written, as after a refusal, is no error.
                    fs::remove(out);
                    times.push_back(run.Seconds);
                    cell.PeakMb = std::max(cell.PeakMb, double(run.PeakBytes) / 1e6);
                    outcome = Outcome(run);
                    std::fprintf(stderr, "%s -p %d: %.3f s, %.0f MB, %s\n", hostile.Name.c_str(), p,
                        run.Seconds, double(run.PeakBytes) / 1e6, outcome.c_str());
                }
                cell.Seconds = Median(times);
                line += " " + Peak(cell) + " |";
            }
            line += " " + outcome + " |";
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        fs::remove(file);
    }
    std::printf("\nLoad average at the end: %s\n", LoadAverage().c_str());
    // A folder named by --keep belongs to the user and stays; the temporary one goes with
    // everything in it.
    if (options.Keep.empty())
        fs::remove_all(folder);
    return 0;
}

int RunReadingBench(const LayoutBenchOptions& options)
{
    if (options.Keep.empty())
        throw std::runtime_error("the reading part reads the files of --keep DIR; write them "
                                 "first with --parts layouts --keep DIR");
    const int cpu = options.Cpu >= 0 ? options.Cpu : sched_getcpu();
    int result = 0;
    for (const std::string& name : options.Sheets) {
        const Sheet sheet = SheetByName(name);
        const double pixels = double(sheet.Width) * sheet.Height;
        std::printf("\n%s, one core (%d), median of %d\n\n", name.c_str(), cpu, options.Runs);
        // Measured once for the sheet, since it depends on its size alone, and used again in the
        // last ratio of each layout.
        const Timed plane = Repeated(options.Runs, cpu, [&] { return FreshPlane(sheet); });
        std::printf("A fresh ink mask of the sheet (%.0f MB) written once: %.3f s\n\n",
            double(WordsFor(sheet.Width)) * 8 * sheet.Height / 1e6, plane.Seconds);
        std::printf("| layout | read once | decode alone | load into the ink mask | ratio | ratio "
                    "with the mask's writing | load into the cleanup planes |\n"
                    "|---|---:|---:|---:|---:|---:|---:|\n");
        for (Layout layout : options.Layouts) {
            // This name is the link to the layouts part and must be built as that part builds it,
            // or the file counts as missing.
            const fs::path file
                = options.Keep / (sheet.Name + "-" + LayoutName(layout) + LayoutExtension(layout));
            if (!fs::exists(file)) {
                std::printf("| %s | missing | | | | |\n", LayoutName(layout).c_str());
                result = 1;
                continue;
            }
            // Pinned to the same core as every load, as the targets are for one core.
            InChild(cpu, [&] { return ReadOnce(file); }); // warms the cache
            const double read = Repeated(options.Runs, cpu, [&] { return ReadOnce(file); }).Seconds;
            const Timed decode = Repeated(options.Runs, cpu, [&] { return DecodeAlone(file); });
            const Timed ink = Repeated(options.Runs, cpu, [&] { return LoadInk(file); });
            const Timed planes = Repeated(options.Runs, cpu, [&] { return LoadPlanes(file); });
            // A failed phase is remembered for the return value, but the row is still printed and
            // the other layouts still run.
            if (decode.Seconds < 0 || ink.Seconds < 0 || planes.Seconds < 0)
                result = 1;
            char ratio[32] = "", withPlane[32] = "";
            // With 0.05 s to read, 0.15 s to decode and 0.30 s to load, the ratio is 0.30 / 0.20 =
            // 1.50; a mask that takes 0.10 s to write brings the second one to 1.00. If either
            // phase failed, both cells stay empty.
            if (decode.Seconds >= 0 && ink.Seconds >= 0) {
                std::snprintf(ratio, sizeof ratio, "%.2f", ink.Seconds / (read + decode.Seconds));
                std::snprintf(withPlane, sizeof withPlane, "%.2f",
                    ink.Seconds / (read + decode.Seconds + plane.Seconds));
            }
            std::printf("| %s | %.3f s | %s | %s | %s | %s | %s |\n", LayoutName(layout).c_str(),
                read, Cell(decode, pixels, false).c_str(), Cell(ink, pixels, true).c_str(), ratio,
                withPlane, Cell(planes, pixels, true).c_str());
            std::fflush(stdout);
        }
    }
    return result;
}

} // namespace rastrel::bench
