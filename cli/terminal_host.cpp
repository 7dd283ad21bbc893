#include "terminal_host.h"

#include "common/utf8_path.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rastrel::cli {
namespace {

    // Set by the handler, read by every conversion's host, on whichever thread it runs. A
    // volatile sig_atomic_t is only safe between a handler and the thread it interrupted; a
    // lock-free atomic is safe from a handler and between threads alike.
    std::atomic<bool> interruptRequested { false };
    static_assert(std::atomic<bool>::is_always_lock_free);

    constexpr char EraseWithEscape[] = "\r\033[K";

#ifdef _WIN32
    // The C runtime turns the console's Ctrl-C into SIGINT and Ctrl-Break into SIGBREAK, each
    // delivered on a thread of its own; the flag is what crosses over.
    extern "C" void OnInterrupt(int)
    {
        interruptRequested.store(true);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGBREAK, SIG_DFL);
    }

    // The console's code page and stderr's mode as they were before the command changed them.
    UINT savedOutputCodePage = 0;
    DWORD savedErrorMode = 0;
    bool errorModeSaved = false;
    bool escapeCodes = false;
    // Blanks over the console's whole line but its last column, where one more would wrap.
    std::string blankLine = "\r" + std::string(79, ' ') + "\r";

    HANDLE ErrorHandle() { return ::GetStdHandle(STD_ERROR_HANDLE); }

    bool IsConsole(HANDLE handle)
    {
        DWORD mode = 0;
        return handle != INVALID_HANDLE_VALUE && handle != nullptr
            && ::GetConsoleMode(handle, &mode) != 0;
    }

    extern "C" void RestoreConsole()
    {
        if (savedOutputCodePage != 0)
            ::SetConsoleOutputCP(savedOutputCodePage);
        if (errorModeSaved)
            ::SetConsoleMode(ErrorHandle(), savedErrorMode);
    }

    std::string Utf8Of(const wchar_t* text) { return Utf8Text(std::filesystem::path(text)); }
#else
    extern "C" void OnInterrupt(int)
    {
        interruptRequested.store(true);
        std::signal(SIGINT, SIG_DFL);
    }
#endif

} // namespace

#ifdef _WIN32

void CatchInterrupt()
{
    // A program started in a new process group, or by one that ignores Ctrl-C, inherits the
    // ignoring; the command wants to hear it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGBREAK, OnInterrupt);
}

bool ErrorOutputIsTerminal() { return IsConsole(ErrorHandle()); }

void PrepareConsole()
{
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const bool console = IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE)) || IsConsole(ErrorHandle());
    if (console && savedOutputCodePage == 0) {
        savedOutputCodePage = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
    }
    DWORD mode = 0;
    if (!errorModeSaved && ::GetConsoleMode(ErrorHandle(), &mode)) {
        savedErrorMode = mode;
        errorModeSaved = true;
        escapeCodes = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
            || ::SetConsoleMode(ErrorHandle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        CONSOLE_SCREEN_BUFFER_INFO screen {};
        if (::GetConsoleScreenBufferInfo(ErrorHandle(), &screen) && screen.dwSize.X > 1)
            blankLine
                = "\r" + std::string(static_cast<std::size_t>(screen.dwSize.X - 1), ' ') + "\r";
    }
    if (console) {
        std::atexit(RestoreConsole);
        // The C runtime writes an unbuffered stream to the console a byte at a time, and the
        // console cannot put a character together from its bytes written apart: buffered, each
        // piece the program writes (a whole text) reaches the console in one write.
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
        std::setvbuf(stderr, nullptr, _IOFBF, 1 << 14);
        std::cout.setf(std::ios::unitbuf);
        std::cerr.setf(std::ios::unitbuf);
    }
}

const char* EraseLine() { return escapeCodes ? EraseWithEscape : blankLine.c_str(); }

std::vector<std::string> CommandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide != nullptr && i < count; ++i)
        arguments.push_back(Utf8Of(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

#else

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

bool ErrorOutputIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void PrepareConsole() { }

const char* EraseLine() { return EraseWithEscape; }

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

#endif

bool InterruptRequested() { return interruptRequested.load(); }

const std::atomic<bool>& InterruptFlag() { return interruptRequested; }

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
        std::fputs(EraseLine(), stderr);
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
    std::fprintf(stderr, "%s%s [%s] %2d/20 %s", EraseLine(), Label.c_str(), Bar().c_str(), step,
        cancellable_ ? "converting" : "saving");
    std::fflush(stderr);
    drawn_ = true;
}

} // namespace rastrel::cli
