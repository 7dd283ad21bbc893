#include "terminal_host.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>

// For isatty alone; a Windows build asks _isatty of <io.h> instead, here and nowhere else.
#include <unistd.h>

namespace rastrel::cli {
namespace {

    // Set by the handler, read by every conversion's host, on whichever thread it runs. A
    // volatile sig_atomic_t is only safe between a handler and the thread it interrupted; a
    // lock-free atomic is safe from a handler and between threads alike.
    std::atomic<bool> interruptRequested { false };
    static_assert(std::atomic<bool>::is_always_lock_free);

    extern "C" void OnInterrupt(int)
    {
        interruptRequested.store(true);
        std::signal(SIGINT, SIG_DFL);
    }

} // namespace

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool InterruptRequested() { return interruptRequested.load(); }

const std::atomic<bool>& InterruptFlag() { return interruptRequested; }

bool ErrorOutputIsTerminal() { return isatty(STDERR_FILENO) == 1; }

TerminalHost::TerminalHost(bool showProgress)
    : showProgress_(showProgress)
{
}

void TerminalHost::Progress1(int step)
{
    if (!step_.Change(step))
        return;
    if (step >= 1 && step <= 20)
        done_[static_cast<std::size_t>(step - 1)] = true;
    if (showProgress_)
        Draw();
    ProcessMessages();
}

void TerminalHost::ProcessMessages()
{
    if (!InterruptRequested())
        return;
    if (cancellable_)
        Cancelled = true;
    else
        throw Interrupted();
}

void TerminalHost::ShowMessage(std::string_view text) { messages_.emplace_back(text); }

void TerminalHost::BeginWork(std::string_view caption, bool cancellable)
{
    caption_ = caption;
    cancellable_ = cancellable;
    step_ = ProgressStep {};
    done_ = {};
    if (showProgress_)
        Draw();
}

void TerminalHost::EndWork()
{
    if (drawn_)
        std::fputs(EraseLine, stderr);
    drawn_ = false;
    cancellable_ = false;
}

std::vector<std::string> TerminalHost::TakeMessages() { return std::exchange(messages_, {}); }

std::string TerminalHost::Bar() const
{
    std::string bar;
    for (const bool done : done_)
        bar += done ? '#' : '.';
    return bar;
}

void TerminalHost::Draw()
{
    const int step = step_.LastStep < 0 ? 0 : step_.LastStep > 20 ? 20 : step_.LastStep;
    std::fprintf(stderr, "%s%s [%s] %2d/20 %s", EraseLine, Label.c_str(), Bar().c_str(), step,
        cancellable_ ? "converting" : "saving");
    std::fflush(stderr);
    drawn_ = true;
}

} // namespace rastrel::cli
