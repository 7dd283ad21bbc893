// shell_bench [SHEET] [PASSES...]: the desktop program opening a generated sheet (a 1-bit bitmap
// dropped on the real main window, so the open dialog is left aside), timed beside `rastrel -q`
// on the same file, and how long the user interface waits at most for a turn while the work runs
// (the time a Cancel click or a repaint may wait). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Default: A0 with 0 and 3 cleanup iterations.
#include "art_resources.h"
#include "prompts.h"
#include "qt_host.h"
#include "synthetic_drawing.h"
#include "tform1.h"
#include "tform4.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitArt();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
