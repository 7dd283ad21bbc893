// The command line's Host: a progress bar of the 0-20 steps on a terminal, Ctrl-C as Cancel, and
// messages kept for the caller to print against the input they belong to. The command's calls of
// the operating system (the Ctrl-C handler, whether stderr is a terminal, the console's text and
// escape codes, the command line) are all made here, with a POSIX and a Windows half.
#pragma once

#include "common/host.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace rastrel::cli {

// Takes the cursor back to the start of its line and clears the line: how a progress display
// gives its line back to the output, or draws itself anew. The escape code where the terminal
// understands it; on a Windows console without virtual-terminal mode, blanks over the line.
const char* EraseLine();

// Makes the standard streams ready for the command's output, before anything is written: on
// Windows both binary (no CR is added to a line end) and, on a console, UTF-8 with
// virtual-terminal mode where the console has it; the console's own settings come back at exit.
// Nothing to do on POSIX.
void PrepareConsole();

// The arguments as UTF-8: argv as it stands on POSIX; on Windows read from the wide command line,
// since the narrow argv holds them in the system's code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Thrown out of a save when Ctrl-C arrives, since a save has no Cancel of its own; the safe
// output then removes its temporary file.
class Interrupted : public std::runtime_error {
public:
    Interrupted()
        : std::runtime_error("interrupted")
    {
    }
};

// Installs the Ctrl-C handler (on Windows also Ctrl-Break). A second Ctrl-C ends the program at
// once. InterruptRequested may
// be asked from any thread: every conversion running at once sees the same Ctrl-C.
void CatchInterrupt();
bool InterruptRequested();
// The flag behind InterruptRequested, for code that is handed the interrupt it observes, so that
// tests can hand it one of their own.
const std::atomic<bool>& InterruptFlag();

// Whether stderr is a terminal, where a progress display can redraw its line; not a file or a
// pipe, which would keep every redrawing, nor Windows' NUL device, which the C runtime takes for
// a terminal.
bool ErrorOutputIsTerminal();

class TerminalHost : public Host {
public:
    explicit TerminalHost(bool showProgress);

    void Progress1(int step) override;
    void ProcessMessages() override;
    void ShowMessage(std::string_view text) override;
    void BeginWork(std::string_view caption, bool cancellable) override;
    void EndWork() override;

    // The label shown before the bar, normally the input's name.
    std::string Label;
    // The bar as drawn: "#" for every step passed, "." for the others.
    std::string Bar() const;
    // The messages shown since the last call, oldest first.
    std::vector<std::string> TakeMessages();

private:
    void Draw();

    bool showProgress_;
    bool cancellable_ = false;
    bool drawn_ = false;
    ProgressStep step_;
    // Cell i is done once step i + 1 has been passed; nothing turns a cell back.
    std::array<bool, 20> done_ {};
    std::string caption_;
    std::vector<std::string> messages_;
};

} // namespace rastrel::cli
