// shell_bench [SHEET] [PASSES...]: the desktop program opening a generated sheet (a 1-bit bitmap
// dropped on the real main window, so the open dialog is left aside), timed beside `rastrel -q`
// on the same file, and how long the user interface waits at most for a turn while the work runs
// (the time a Cancel click or a repaint may wait). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Default: A0 with 0 and 3 cleanup iterations.
//
// shell_bench --result [SHEET]: the result window over the sheet opened without cleanup: the time
// from the command to its first paint, a repaint at fit, at 1:1 and at 8:1 (median of 9), and the
// peak memory of the whole open with the window shown against the same open by the core alone.
#include "art_resources.h"
#include "prompts.h"
#include "qt_host.h"
#include "result_picture.h"
#include "result_window.h"
#include "synthetic_drawing.h"
#include "tform1.h"
#include "tform4.h"

#include "app/drawing.h"
#include "common/host.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace rastrel::shell;

// The bench answers no dialog; a message box would mean the open went wrong.
class SilentPrompts final : public Prompts {
public:
    void Message(QWidget*, const QString& text) override { Said = text; }
    void Error(QWidget*, const QString& text) override { Said = text; }
    bool Question(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> OpenFile(QWidget*, const OpenRequest&) override { return {}; }
    std::optional<QString> SaveFile(QWidget*, const SaveRequest&) override { return {}; }
    QString Said;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time of `rastrel -q -p N -o OUT FILE`.
double CommandSeconds(
    const std::string& command, int passes, const std::string& file, const std::string& out)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        const std::string p = std::to_string(passes);
        execl(command.c_str(), command.c_str(), "-q", "-p", p.c_str(), "-o", out.c_str(),
            file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("rastrel failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct OpenRun {
    double Seconds = 0;
    double LongestWait = 0; // ms between two turns of the event loop while busy
    double LongestWaitAfterFirstStep = 0;
    QString Label;
};

// Drops the file on `form` and turns the event loop until the conversion is over.
void OpenInWindowFor(TForm1& form, const QString& file)
{
    QApplication::processEvents();
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    while (form.Data().List.SegmentCount() == 0 || form.Host().Busy())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Drops the file on a fresh main window and runs the event loop until the count is shown.
OpenRun OpenInWindow(const QString& file, int passes, const QString& settingsFile)
{
    QSettings store(settingsFile, QSettings::IniFormat);
    store.setValue("System/Loop", QString::number(passes));
    store.sync();
    SilentPrompts prompts;
    TForm1 form(store, prompts);
    form.show();
    QApplication::processEvents();
    auto* label = form.findChild<QLabel*>(QStringLiteral("Label1"));
    const QString before = label->text();

    OpenRun run;
    QElapsedTimer clock;
    qint64 lastTick = -1;
    bool stepSeen = false;
    // Fires whenever the event loop gets a turn; the gaps between firings are what a Cancel
    // click would wait.
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (form.Host().Busy() && lastTick >= 0) {
            const double gap = static_cast<double>(now - lastTick) / 1e6;
            run.LongestWait = std::max(run.LongestWait, gap);
            if (stepSeen)
                run.LongestWaitAfterFirstStep = std::max(run.LongestWaitAfterFirstStep, gap);
        }
        lastTick = now;
        if (form.Host().ProgressWindow() && form.Host().ProgressWindow()->LastStep() > 0)
            stepSeen = true;
        if (!form.Host().Busy() && label->text() != before) {
            run.Seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            QCoreApplication::exit(0);
        }
    });

    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(file) });
    // As a drag does: entering makes the window the drop's target, then the drop.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    clock.start();
    ticker.start();
    QCoreApplication::sendEvent(&form, &drop);
    if (!drop.isAccepted())
        throw std::runtime_error("the main window refused the dropped file");
    QApplication::exec();
    delete data;
    run.Label = prompts.Said.isEmpty() ? label->text() : prompts.Said;
    form.close();
    return run;
}

double PeakMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class QuietHost final : public rastrel::Host {
public:
    void Progress1(int) override { }
    void ProcessMessages() override { }
    void ShowMessage(std::string_view) override { }
    void BeginWork(std::string_view, bool) override { }
    void EndWork() override { }
};

// In a process of its own: the open of `file` with the result window shown ("window"), or the
// same conversion by the core alone ("core"); prints the peak memory in MB.
int MemoryChild(const std::string& mode, const QString& file, const QString& settingsFile)
{
    if (mode == "core") {
        rastrel::Drawing drawing;
        drawing.PassCount = 0;
        QuietHost host;
        static_cast<void>(drawing.ScanData(file.toStdString(), host));
    } else {
        QSettings store(settingsFile, QSettings::IniFormat);
        store.setValue("System/Loop", QStringLiteral("0"));
        SilentPrompts prompts;
        TForm1 form(store, prompts);
        form.show();
        OpenInWindowFor(form, file);
        form.findChild<QAction*>(QStringLiteral("View1"))->trigger();
        form.Result().Picture().repaint();
        form.close();
    }
    std::printf("%.1f\n", PeakMb());
    return 0;
}

double ChildPeak(
    const char* self, const std::string& mode, const std::string& file, const std::string& settings)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        execl(self, self, "--result-memory", mode.c_str(), file.c_str(), settings.c_str(),
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char text[64] = {};
    const ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the memory child failed");
    return std::atof(text);
}

template <typename F> double MedianMs(F&& act, int times = 9)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        act();
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return Median(ms);
}

int ResultBench(const char* self, const std::string& sheetName)
{
    QTemporaryDir work;
    const auto sheet = rastrel::bench::SheetByName(sheetName);
    const std::string file = work.filePath(QStringLiteral("sheet.bmp")).toStdString();
    rastrel::bench::WriteBitmap1(rastrel::bench::DrawSheet(sheet), sheet.Dpi, file);
    const std::string settings = work.filePath(QStringLiteral("settings.ini")).toStdString();

    QSettings store(QString::fromStdString(settings), QSettings::IniFormat);
    store.setValue("System/Loop", QStringLiteral("0"));
    SilentPrompts prompts;
    TForm1 form(store, prompts);
    form.show();
    OpenInWindowFor(form, QString::fromStdString(file));
    ResultWindow& window = form.Result();
    ResultPicture& picture = window.Picture();

    QElapsedTimer clock;
    clock.start();
    form.findChild<QAction*>(QStringLiteral("View1"))->trigger();
    // Shown once the platform has exposed the window and the picture has painted into it.
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    picture.repaint();
    const double firstPaint = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const int segments = form.Data().List.SegmentCount();
    if (!prompts.Said.isEmpty())
        throw std::runtime_error(prompts.Said.toStdString());

    const double fit = MedianMs([&] { picture.repaint(); });
    picture.Geometry().OneToOne();
    const double one = MedianMs([&] { picture.repaint(); });
    picture.Geometry().ZoomAbout({ picture.width() / 2.0, picture.height() / 2.0 }, 8);
    const double eight = MedianMs([&] { picture.repaint(); });
    form.close();

    const double withWindow = ChildPeak(self, "window", file, settings);
    const double core = ChildPeak(self, "core", file, settings);
    const double pixels = double(sheet.Width) * double(sheet.Height);
    std::printf("%s (%d x %d), %d segments, view %d x %d, %s platform\n", sheetName.c_str(),
        sheet.Width, sheet.Height, segments, picture.width(), picture.height(),
        qgetenv("QT_QPA_PLATFORM").constData());
    std::printf(
        "| command to first paint | repaint at fit | at 1:1 | at 8:1 |\n|---|---|---|---|\n");
    std::printf("| %.1f ms | %.1f ms | %.1f ms | %.1f ms |\n", firstPaint, fit, one, eight);
    std::printf(
        "| peak, open with the window | peak, the core alone | difference |\n|---|---|---|\n");
    std::printf("| %.0f MB | %.0f MB | %.0f MB (%.3f B/px) |\n", withWindow, core,
        withWindow - core, (withWindow - core) * 1048576.0 / pixels);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitArt();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && std::string(argv[1]) == "--result-memory")
        return MemoryChild(
            argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc >= 2 && std::string(argv[1]) == "--result")
        return ResultBench("/proc/self/exe", argc > 2 ? argv[2] : "A0");
    const std::string sheetName = argc > 1 ? argv[1] : "A0";
    std::vector<int> passCounts;
    for (int i = 2; i < argc; ++i)
        passCounts.push_back(std::atoi(argv[i]));
    if (passCounts.empty())
        passCounts = { 0, 3 };

    QTemporaryDir work;
    const auto sheet = rastrel::bench::SheetByName(sheetName);
    const std::string file = work.filePath(QStringLiteral("sheet.bmp")).toStdString();
    rastrel::bench::WriteBitmap1(rastrel::bench::DrawSheet(sheet), sheet.Dpi, file);
    const std::string out = work.filePath(QStringLiteral("out.dxf")).toStdString();

    std::printf("%s (%d x %d), %s platform, median of 3\n", sheetName.c_str(), sheet.Width,
        sheet.Height, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("| passes | rastrel -q | desktop open | ratio | longest wait for a turn "
                "(after the first step) |\n|---|---|---|---|---|\n");
    for (const int passes : passCounts) {
        std::vector<double> command, window;
        double longest = 0, longestAfter = 0;
        QString label;
        for (int i = 0; i < 3; ++i) {
            command.push_back(CommandSeconds(RASTREL_CLI, passes, file, out));
            const OpenRun run = OpenInWindow(QString::fromStdString(file), passes,
                work.filePath(QStringLiteral("settings.ini")));
            window.push_back(run.Seconds);
            longest = std::max(longest, run.LongestWait);
            longestAfter = std::max(longestAfter, run.LongestWaitAfterFirstStep);
            label = run.Label;
        }
        std::printf("| %d | %.3f s | %.3f s | %.2f | %.0f ms (%.0f ms) |\n", passes,
            Median(command), Median(window), Median(window) / Median(command), longest,
            longestAfter);
        std::printf("|   | label: %s | | | |\n", label.toUtf8().constData());
    }
    return 0;
}
