// rastrel_bench: times the load, the trace and the save of synthetic drawings separately, each
// phase in a child process of its own so that its peak memory is its own, and runs the rastrel
// command side by side with potrace on the same picture. The parts "layouts", "reading" and
// "hostile" (not run unless asked for) are the picture layouts benchmark of layout_bench.h and the
// reading benchmark of reading_bench.h, on A0 or the sheets given, and the hostile files of the
// reading benchmark.
//
//   rastrel_bench [--sheets A4,A1,A0] [--work DIR]
//                 [--parts load,cleanup,save,compare,layouts,reading,hostile]
//                 [layout options: --cli PATH, --keep DIR, --reuse, ...]
#include "app/conversion_input.h"
#include "common/host.h"
#include "export/dxf_writer.h"
#include "export/file_output.h"
#include "export/jwc_writer.h"
#include "export/text_writer.h"
#include "export/writer_progress.h"
#include "formats/picture_formats.h"
#include "layout_bench.h"
#include "raster/ink_mask.h"
#include "reading_bench.h"
#include "synthetic_drawing.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace rastrel;

namespace {

// Messages are printed at once, so a failing benchmark run says why.
class QuietHost : public SilentHost {
public:
    // Goes to stderr, which a child shares with the parent, so the text appears at once even
    // though the child's result travels through a pipe, and the rows on stdout stay free of it.
    void ShowMessage(std::string_view text) override { std::cerr << text << "\n"; }
};

// A benchmark that did not do its whole work measures nothing: it stops the run.
void Require(ConversionResult result)
{
    // Inside a phase the exception ends just that child: InChild turns it into a "failed: ..."
    // note, and the table goes on with the next row.
    if (result != ConversionResult::Completed)
        throw std::runtime_error("the conversion did not complete");
}

void Require(WriterResult result)
{
    if (result != WriterResult::Written)
        throw std::runtime_error("the file was not written");
}

// The steady clock does not follow changes of the system time, so an adjustment during a long
// phase cannot distort the result.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One row of the table, filled by InChild or Command and printed by Report.
struct Measure {
    double Seconds = 0; // as the child reported it for its phase, or wall time of a command
    // In units of 2^20 bytes: Linux gives ru_maxrss in kilobytes, which is divided by 1024. Report
    // multiplies by 1024 * 1024 to get back to bytes.
    double PeakMb = 0;
    // The last column: a size or count from the phase, "failed: ..." with the reason, or how a
    // command ended.
    std::string Note;
};

// Runs `phase` in a child; the child writes "seconds note" to a pipe. Peak memory from wait4.
Measure InChild(const std::function<std::string(double&)>& phase)
{
    std::fflush(stdout); // or the child would write the parent's pending output again
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    // The child works on a copy of the parent's memory, so a phase can use what its lambda
    // captured by reference, but whatever it changes stays in the child. The time and the note
    // therefore have to come back through the pipe.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double seconds = 0;
        std::string note;
        // A failure must end up in the note, as the parent sees nothing else of the child. The
        // phases set their time after the checked work, so a row whose work failed shows 0.000 s
        // beside the reason.
        try {
            note = phase(seconds);
        } catch (const std::exception& e) {
            note = std::string("failed: ") + e.what();
        }
        // to_string writes a double with six decimals, so a line looks like "0.250000 81234
        // segments". The first blank ends the number; the note may hold blanks of its own.
        const std::string line = std::to_string(seconds) + " " + note;
        (void)!write(fds[1], line.data(), line.size());
        // _exit leaves without running the exit handlers, static destructors and stdio flushes
        // that the child inherited from the parent.
        _exit(0);
    }
    // The parent has to give up its own write end, or the read loop below would never see the end
    // of the pipe and would wait forever.
    close(fds[1]);
    std::string text;
    char buf[512];
    // Read to the end before wait4: a child blocked on a full pipe could not exit, and the parent
    // would wait for it in vain.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage {};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak among the children reaped so far, so one big phase would hide the smaller ones
    // after it.
    wait4(pid, &status, 0, &usage);
    Measure m;
    std::istringstream in(text);
    in >> m.Seconds;
    // Skips the blank after the number and takes the rest of the line, blanks included. A child
    // that died before writing leaves the text empty, which gives 0 seconds and an empty note.
    std::getline(in >> std::ws, m.Note);
    m.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

// Runs a command with its output thrown away; wall time and peak memory of the command.
Measure Command(const std::vector<std::string>& args)
{
    std::fflush(stdout);
    // Started before the fork, so the time covers starting the program, its work and its exit, as
    // a user at a shell would wait for it.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // execvp wants an array of char* that ends with a null pointer. The pointers lead into the
        // strings of args, which outlive the call.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Standard error is left alone, so a command that fails can still say why.
        std::freopen("/dev/null", "w", stdout);
        // Looks the name up in PATH when it has no slash, as for "potrace". It returns only on
        // failure, and the child then ends with 127: a program that is not installed gives a row
        // with "exit 127" and the run goes on.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.Seconds = Seconds(start);
    m.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    m.Note = WIFEXITED(status) && WEXITSTATUS(status) == 0
        ? "ok"
        : "exit " + std::to_string(WEXITSTATUS(status));
    return m;
}

// The bytes per pixel make sheets of different sizes comparable. A picture packed at 1 bit a pixel
// takes 0.125 B/px, so a peak of 119.2 MB for 10^9 pixels prints as 0.125, the room of one such
// picture.
void Report(const std::string& sheet, const std::string& what, const Measure& m, double pixels)
{
    std::printf("%-4s %-34s %8.3f s %9.1f MB %6.3f B/px  %s\n", sheet.c_str(), what.c_str(),
        m.Seconds, m.PeakMb, m.PeakMb * 1024 * 1024 / pixels, m.Note.c_str());
    std::fflush(stdout);
}

// The load of the direct road: the file read in pieces into the trace's ink mask.
InkMask Load(const fs::path& file)
{
    // The sink gathers the rows as LoadPicture delivers them, and Take hands out the finished
    // mask. A picture with missing rows is refused, since its time would not be that of the whole
    // sheet.
    InkMaskSink sink;
    if (LoadPicture(file, sink).Missing != MissingRows::None)
        throw std::runtime_error("no rows to trace");
    return sink.Take();
}

// The three files of a sheet are drawn from one canvas, so the counts in their rows can be held
// against each other as a check on the loads.
std::string SegmentNote(const SegmentList& list)
{
    return std::to_string(list.SegmentCount()) + " segments";
}

// The files of a sheet, made once and kept in the work folder.
struct SheetFiles {
    fs::path Bmp, Pbm, Tiff, Png;
};

SheetFiles MakeFiles(const bench::Sheet& sheet, const fs::path& work)
{
    const SheetFiles f { work / (sheet.Name + ".bmp"), work / (sheet.Name + ".pbm"),
        work / (sheet.Name + "-g4.tif"), work / (sheet.Name + "-1bit.png") };
    // Files are judged by their presence alone: one missing file has all four written again, but
    // files from an earlier run are used as they are. After a change to the drawing or to the
    // bitmap writers, empty the work folder or name another with --work.
    if (!fs::exists(f.Bmp) || !fs::exists(f.Pbm) || !fs::exists(f.Tiff) || !fs::exists(f.Png)) {
        // The canvas lives in this block alone, so it is gone before the first phase forks.
        const auto canvas = bench::DrawSheet(sheet);
        bench::WriteBitmap1(canvas, sheet.Dpi, f.Bmp);
        bench::WritePbm(canvas, f.Pbm);
        bench::WriteTiffG4(canvas, sheet.Dpi, f.Tiff);
        bench::WritePng1(canvas, sheet.Dpi, f.Png);
    }
    return f;
}

void LoadAndTrace(const std::string& name, const SheetFiles& f, double pixels)
{
    for (const auto& [label, file] :
        { std::pair { "1-bit BMP", f.Bmp }, { "G4 TIFF", f.Tiff }, { "1-bit PNG", f.Png } }) {
        Report(name, std::string("load ") + label, InChild([&](double& s) {
            const auto t = std::chrono::steady_clock::now();
            // Held in a variable so that the mask is released after the time has been taken.
            auto raster = Load(file);
            s = Seconds(t);
            return std::to_string(fs::file_size(file)) + " bytes";
        }),
            pixels);
        Report(name, std::string("load + trace ") + label, InChild([&](double& s) {
            const auto t = std::chrono::steady_clock::now();
            SegmentList list;
            QuietHost host;
            // Loading happens while the arguments are evaluated, after the clock has started, so
            // this time includes both steps.
            Require(ScanLine(Load(file), 0, list, host));
            s = Seconds(t);
            return SegmentNote(list);
        }),
            pixels);
    }
    // The load runs in the same child but before the clock starts: the time is that of the trace,
    // while the peak memory still covers both.
    Report(name, "trace alone (six passes)", InChild([&](double& s) {
        auto raster = Load(f.Bmp);
        SegmentList list;
        QuietHost host;
        const auto t = std::chrono::steady_clock::now();
        Require(ScanLine(std::move(raster), 0, list, host));
        s = Seconds(t);
        return SegmentNote(list);
    }),
        pixels);
}

void Cleanup(const std::string& name, const SheetFiles& f, double pixels)
{
    // Each time is one read plus the passes, so the difference between rows shows what further
    // passes cost: 1.0 s for one pass and 1.4 s for three mean 0.2 s for each of the two added.
    for (int passes : { 1, 3, 16 }) {
        Report(name, "cleanup -p " + std::to_string(passes) + " (read + clean)",
            InChild([&](double& s) {
                QuietHost host;
                InkMask cleaned;
                const auto t = std::chrono::steady_clock::now();
                Require(ConvertImageFile(f.Bmp, passes, host, cleaned));
                s = Seconds(t);
                return std::string("cleaned");
            }),
            pixels);
    }
}

void Saving(const std::string& name, const SheetFiles& f, const fs::path& work, double pixels)
{
    // Pairs the two ways to write a format, so that the loop below measures the three formats
    // alike. ToSink checks a result itself where there is one; ToFile returns its result for the
    // caller to check.
    struct Writer {
        const char* Label;
        const char* Extension;
        std::function<void(ByteSink&, const SegmentList&, Host&)> ToSink;
        std::function<WriterResult(const fs::path&, const SegmentList&, Host&)> ToFile;
    };
    // Millimetres per pixel: 25.4 / 600 = 0.0423333, so a line of 1000 pixels comes out 42.3333 mm
    // long. The same scale is used for each sheet.
    const float scale = 0.0423333f; // 600 dpi at full size
    const Writer writers[] = {
        { "txt", ".txt",
            [&](ByteSink& k, const SegmentList& l, Host& h) {
                Require(WriteCoordinateText(k, l, scale, h));
            },
            [&](const fs::path& p, const SegmentList& l, Host& h) {
                return SaveData1(p, l, scale, h);
            } },
        { "dxf", ".dxf",
            [&](ByteSink& k, const SegmentList& l, Host& h) {
                WriterProgress progress(h, l.SegmentCount());
                WriteDxf(k, l, scale, progress);
            },
            [&](const fs::path& p, const SegmentList& l, Host& h) {
                return SaveData2(p, l, scale, h);
            } },
        { "jwc", ".jwc",
            [&](ByteSink& k, const SegmentList& l, Host& h) {
                WriterProgress progress(h, l.SegmentCount());
                WriteJwc(k, l, scale, progress);
            },
            [&](const fs::path& p, const SegmentList& l, Host& h) {
                return SaveData3(p, l, scale, h);
            } },
    };
    for (const auto& w : writers) {
        // The trace is repeated in each child, outside the measured time, because the segment list
        // of one child is lost with it. The peak therefore includes the load and the trace.
        Report(name, std::string("save ") + w.Label + " into memory", InChild([&](double& s) {
            SegmentList list;
            QuietHost host;
            Require(ScanLine(Load(f.Bmp), 0, list, host));
            // The memory is touched once beforehand, so that the time is the formatting and the
            // copying, not the kernel handing out fresh pages.
            StringSink sink;
            // 160 bytes a segment plus 8192: 100000 segments give 16,008,192 bytes. resize writes
            // to them all, and clear sets the length to 0 but keeps the storage. The cast comes
            // before the multiplication, which would overflow an int beyond about 13.4 million
            // segments.
            sink.Bytes.resize(static_cast<std::size_t>(list.SegmentCount()) * 160 + 8192);
            sink.Bytes.clear();
            const auto t = std::chrono::steady_clock::now();
            w.ToSink(sink, list, host);
            s = Seconds(t);
            // The rate is cut to thousandths of a million: 1,234,567 segments in 0.5 s are
            // 2469.134 thousand a second, cut to 2469 and shown as 2.469000.
            return std::to_string(sink.Bytes.size()) + " bytes, "
                + std::to_string(static_cast<int>(list.SegmentCount() / s / 1e3) / 1e3)
                + " M segments/s";
        }),
            pixels);
        Report(name, std::string("save ") + w.Label + " into a file", InChild([&](double& s) {
            SegmentList list;
            QuietHost host;
            Require(ScanLine(Load(f.Bmp), 0, list, host));
            const fs::path out = work / (name + "-bench" + w.Extension);
            const auto t = std::chrono::steady_clock::now();
            Require(w.ToFile(out, list, host));
            s = Seconds(t);
            return std::to_string(fs::file_size(out)) + " bytes";
        }),
            pixels);
    }
}

void EndToEnd(const std::string& name, const SheetFiles& f, const fs::path& work, double pixels)
{
    // One name without an extension, shared by the rastrel runs, while potrace is given its full
    // file name.
    const auto out = (work / (name + "-cli")).string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs {
        { "rastrel -p 0 -f txt, BMP",
            { RASTREL_CLI, "-q", "-p", "0", "-f", "txt", "-o", out, f.Bmp.string() } },
        { "rastrel -p 0 -f dxf, BMP",
            { RASTREL_CLI, "-q", "-p", "0", "-f", "dxf", "-o", out, f.Bmp.string() } },
        { "rastrel -p 0 -f dxf, G4 TIFF",
            { RASTREL_CLI, "-q", "-p", "0", "-f", "dxf", "-o", out, f.Tiff.string() } },
        { "rastrel -p 0 -f dxf, 1-bit PNG",
            { RASTREL_CLI, "-q", "-p", "0", "-f", "dxf", "-o", out, f.Png.string() } },
        { "rastrel -p 3 -f dxf, BMP",
            { RASTREL_CLI, "-q", "-p", "3", "-f", "dxf", "-o", out, f.Bmp.string() } },
        { "rastrel -p 16 -f dxf, BMP",
            { RASTREL_CLI, "-q", "-p", "16", "-f", "dxf", "-o", out, f.Bmp.string() } },
        { "potrace -b dxf, BMP",
            { "potrace", "-b", "dxf", "-o", (work / (name + "-potrace.dxf")).string(),
                f.Bmp.string() } },
    };
    // One command after the other, so that they do not compete for cores and memory.
    for (const auto& [label, args] : runs)
        Report(name, label, Command(args), pixels);
}

void RunSheet(const std::string& name, const fs::path& work, const std::string& parts)
{
    const auto sheet = bench::SheetByName(name);
    const SheetFiles files = MakeFiles(sheet, work);
    // Converted before multiplying, as the product can exceed an int: 50000 x 50000 is already 2.5
    // * 10^9.
    const double pixels = double(sheet.Width) * sheet.Height;
    std::printf("%s: %d x %d (%.0f Mpx), 1-bit BMP %.1f MB\n", name.c_str(), sheet.Width,
        sheet.Height, pixels / 1e6, double(fs::file_size(files.Bmp)) / 1e6);
    // A plain search within the text: the order given in --parts does not change the order of the
    // phases, and a name that matches nothing is passed over without a message.
    auto wanted = [&](const char* part) { return parts.find(part) != std::string::npos; };
    if (wanted("load"))
        LoadAndTrace(name, files, pixels);
    if (wanted("cleanup"))
        Cleanup(name, files, pixels);
    if (wanted("save"))
        Saving(name, files, work, pixels);
    if (wanted("compare"))
        EndToEnd(name, files, work, pixels);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> sheets { "A4", "A1", "A0" };
    // Tells a list from the command line apart from the default above, which must not replace the
    // default sheets of the layout options.
    bool sheetsGiven = false;
    fs::path work = fs::temp_directory_path() / "rastrel-bench";
    std::string parts = "load,cleanup,save,compare";
    bench::LayoutBenchOptions layouts;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // An option that takes a value matches only if another argument follows, and ++i then
            // consumes it. Without one it falls through to ParseLayoutOption.
            if (arg == "--sheets" && i + 1 < args.size()) {
                sheets.clear();
                sheetsGiven = true;
                std::stringstream list(args[++i]);
                // "A4,A1" gives two names. An empty piece between two commas is kept as an empty
                // name, and an empty list leaves no sheets at all.
                for (std::string s; std::getline(list, s, ',');)
                    sheets.push_back(s);
            } else if (arg == "--work" && i + 1 < args.size()) {
                work = args[++i];
            } else if (arg == "--parts" && i + 1 < args.size()) {
                parts = args[++i];
            } else if (!bench::ParseLayoutOption(args, i, layouts)) {
                std::cerr << "usage: rastrel_bench [--sheets A4,A1,A0] [--work DIR] [--parts "
                             "load,cleanup,save,compare,layouts,reading,hostile]\nlayouts and "
                             "reading (A0 unless --sheets says otherwise), hostile:\n"
                          << bench::LayoutOptionsHelp;
                // 2 stands for a wrong command line, as opposed to 1 for a benchmark that failed.
                return 2;
            }
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << "rastrel_bench: " << e.what() << "\n";
        return 2;
    }
    std::printf("cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    // These four parts need the generated files; a run of the others alone neither creates the
    // work folder nor draws a sheet.
    const bool others = parts.find("load") != std::string::npos
        || parts.find("cleanup") != std::string::npos || parts.find("save") != std::string::npos
        || parts.find("compare") != std::string::npos;
    if (others) {
        fs::create_directories(work);
        for (const auto& s : sheets)
            RunSheet(s, work, parts);
    }
    if (sheetsGiven)
        layouts.Sheets = sheets;
    // The highest result of the parts becomes the exit status, so a later success does not hide an
    // earlier failure. An exception skips the parts that remain.
    int result = 0;
    try {
        if (parts.find("layouts") != std::string::npos)
            result = bench::RunLayoutBench(layouts, RASTREL_CLI);
        if (parts.find("reading") != std::string::npos)
            result = std::max(result, bench::RunReadingBench(layouts));
        if (parts.find("hostile") != std::string::npos)
            result = std::max(result, bench::RunHostileBench(layouts, RASTREL_CLI));
    } catch (const std::exception& e) {
        std::cerr << "rastrel_bench: " << e.what() << "\n";
        return 1;
    }
    return result;
}
