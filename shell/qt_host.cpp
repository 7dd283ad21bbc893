#include "qt_host.h"

#include "prompts.h"
#include "tform4.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace rastrel::shell {

namespace {

    // The trace asks for a turn at every traced line, up to some hundred thousand times a second.
    // Processing events costs microseconds even when none are pending, while reading the clock
    // costs a few tens of nanoseconds; so events are processed only when this much time has passed
    // since the last turn. A Cancel click or a repaint then waits at most this long (plus one
    // line of work), far below what a user notices.
    constexpr qint64 TurnIntervalMs = 10;

} // namespace

struct QtHost::State {
    State(QWidget& mainWindow, Prompts& prompts)
        : MainWindow(mainWindow)
        , Boxes(prompts)
    {
    }

    // The program's one place that processes pending events.
    void Turn()
    {
        ++Turns;
        QCoreApplication::processEvents();
        SinceTurn.start();
    }

    QWidget& MainWindow;
    Prompts& Boxes;
    // The main window owns the progress window; if it goes first, the pointer notices.
    QPointer<TForm4> Window;
    // The step rule while no progress window is up.
    ProgressStep Step;
    bool Busy = false;
    bool CursorOverridden = false;
    // Invalid when the next turn must process events whatever the time (a new busy state must
    // paint its window before work starts).
    QElapsedTimer SinceTurn;
    long long Turns = 0;
};

QtHost::QtHost(QWidget& mainWindow, Prompts& prompts)
    : state_(std::make_unique<State>(mainWindow, prompts))
{
}

QtHost::~QtHost() { EndWork(); }

void QtHost::Progress1(int step)
{
    if (state_->Window)
        state_->Window->Progress1(step);
    else
        state_->Step.Change(step);
}

void QtHost::ProcessMessages()
{
    if (!state_->SinceTurn.isValid() || state_->SinceTurn.elapsed() >= TurnIntervalMs)
        state_->Turn();
}

void QtHost::ShowMessage(std::string_view text)
{
    QWidget* parent = &state_->MainWindow;
    if (state_->Window && state_->Window->isVisible())
        parent = state_->Window;
    state_->Boxes.Message(parent, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void QtHost::BeginWork(std::string_view caption, bool cancellable)
{
    if (state_->Busy)
        EndWork();
    state_->Busy = true;
    if (!cancellable) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        state_->CursorOverridden = true;
    }
    state_->MainWindow.setEnabled(false);
    State* state = state_.get();
    auto* window = new TForm4(state_->MainWindow, *this, [state] { state->Turn(); });
    state_->Window = window;
    // Disabling a widget also disables the windows it owns at that moment: the progress window
    // is made after the main window went dead, and enabled explicitly, so Cancel takes clicks.
    window->setEnabled(true);
    window->setWindowTitle(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    window->CancelButton()->setVisible(cancellable);
    window->show();
    state_->SinceTurn.invalidate();
}

void QtHost::EndWork()
{
    if (!state_->Busy)
        return;
    delete state_->Window.data();
    state_->Window = nullptr;
    state_->MainWindow.setEnabled(true);
    if (state_->CursorOverridden) {
        QApplication::restoreOverrideCursor();
        state_->CursorOverridden = false;
    }
    state_->Busy = false;
    state_->SinceTurn.invalidate();
}

bool QtHost::Busy() const { return state_->Busy; }

TForm4* QtHost::ProgressWindow() const { return state_->Window.data(); }

long long QtHost::Turns() const { return state_->Turns; }

} // namespace rastrel::shell
