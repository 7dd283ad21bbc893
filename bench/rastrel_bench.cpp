// rastrel_bench: times the load, the trace and the save of synthetic drawings separately, each
// phase in a child process of its own so that its peak memory is its own, and runs the rastrel
// command side by side with potrace on the same picture.
//
//   rastrel_bench [--sheets A4,A1,A0] [--work DIR] [--no-compare]
#include "app/host.h"
#include "export/file_output.h"
#include "export/text_writer.h"
#include "raster/bitmap_file.h"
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

class QuietHost : public Host {
public:
    void Progress1(int) override { }
    void ProcessMessages() override { }
    void ShowMessage(std::string_view text) override { std::cerr << text << "\n"; }
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Measure {
    double Seconds = 0; // as the child reported it for its phase, or wall time of a command
    double PeakMb = 0;
    std::string Note;
};

// Runs `phase` in a child; the child writes "seconds note" to a pipe. Peak memory from wait4.
Measure InChild(const std::function<std::string(double&)>& phase)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double seconds = 0;
        std::string note;
        try {
            note = phase(seconds);
        } catch (const std::exception& e) {
            note = std::string("failed: ") + e.what();
        }
        const std::string line = std::to_string(seconds) + " " + note;
        (void)!write(fds[1], line.data(), line.size());
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Measure m;
    std::istringstream in(text);
    in >> m.Seconds;
    std::getline(in >> std::ws, m.Note);
    m.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

// Runs a command with its output thrown away; wall time and peak memory of the command.
Measure Command(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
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

void Report(const std::string& sheet, const std::string& what, const Measure& m, double pixels)
{
    std::printf("%-4s %-34s %8.3f s %9.1f MB %6.3f B/px  %s\n", sheet.c_str(), what.c_str(),
        m.Seconds, m.PeakMb, m.PeakMb * 1024 * 1024 / pixels, m.Note.c_str());
    std::fflush(stdout);
}

std::unique_ptr<RasterImage> Load(const fs::path& bmp)
{
    return std::make_unique<RasterImage>(ReadBitmapFile(bmp, BitmapFlavour::DeviceBitmap));
}

void RunSheet(const std::string& name, const fs::path& work, bool compare)
{
    const auto sheet = bench::SheetByName(name);
    const fs::path bmp = work / (name + ".bmp");
    const fs::path pbm = work / (name + ".pbm");
    if (!fs::exists(bmp) || !fs::exists(pbm)) {
        const auto canvas = bench::DrawSheet(sheet);
        bench::WriteBitmap1(canvas, sheet.Dpi, bmp);
        bench::WritePbm(canvas, pbm);
    }
    const double pixels = double(sheet.Width) * sheet.Height;
    std::printf("%s: %d x %d (%.0f Mpx), 1-bit BMP %.1f MB\n", name.c_str(), sheet.Width,
        sheet.Height, pixels / 1e6, double(fs::file_size(bmp)) / 1e6);

    Report(name, "load 1-bit BMP", InChild([&](double& s) {
        const auto t = std::chrono::steady_clock::now();
        auto raster = Load(bmp);
        s = Seconds(t);
        return std::to_string(raster->Width()) + "x" + std::to_string(raster->Height());
    }),
        pixels);

    Report(name, "trace (six passes)", InChild([&](double& s) {
        auto raster = Load(bmp);
        SegmentList list;
        QuietHost host;
        const auto t = std::chrono::steady_clock::now();
        ScanLine(std::move(raster), 0, list, host);
        s = Seconds(t);
        return std::to_string(list.SegmentCount) + " segments";
    }),
        pixels);

    auto traced = [&](SegmentList& list) {
        QuietHost host;
        ScanLine(Load(bmp), 0, list, host);
    };
    Report(name, "save txt into memory", InChild([&](double& s) {
        SegmentList list;
        traced(list);
        QuietHost host;
        StringSink sink;
        const auto t = std::chrono::steady_clock::now();
        WriteCoordinateText(sink, list, 0.0846667f, host);
        s = Seconds(t);
        const double rate = list.SegmentCount / s / 1e6;
        return std::to_string(sink.Bytes.size()) + " bytes, " + std::to_string(rate)
            + " M segments/s";
    }),
        pixels);
    Report(name, "save txt into a file", InChild([&](double& s) {
        SegmentList list;
        traced(list);
        QuietHost host;
        const auto t = std::chrono::steady_clock::now();
        SaveData1(work / (name + "-bench.txt"), list, 0.0846667f, host);
        s = Seconds(t);
        return std::to_string(fs::file_size(work / (name + "-bench.txt"))) + " bytes";
    }),
        pixels);

    if (!compare)
        return;
    Report(name, "rastrel -p 0 -f txt (end to end)",
        Command({ RASTREL_CLI, "-q", "-p", "0", "-f", "txt", "-o",
            (work / (name + "-cli.txt")).string(), bmp.string() }),
        pixels);
    Report(name, "potrace -b dxf (end to end)",
        Command({ "potrace", "-b", "dxf", "-o", (work / (name + "-potrace.dxf")).string(),
            bmp.string() }),
        pixels);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> sheets { "A4", "A1", "A0" };
    fs::path work = fs::temp_directory_path() / "rastrel-bench";
    bool compare = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sheets" && i + 1 < argc) {
            sheets.clear();
            std::stringstream list(argv[++i]);
            for (std::string s; std::getline(list, s, ',');)
                sheets.push_back(s);
        } else if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (arg == "--no-compare") {
            compare = false;
        } else {
            std::cerr << "usage: rastrel_bench [--sheets A4,A1,A0] [--work DIR] [--no-compare]\n";
            return 2;
        }
    }
    fs::create_directories(work);
    std::printf("cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    for (const auto& s : sheets)
        RunSheet(s, work, compare);
    return 0;
}
