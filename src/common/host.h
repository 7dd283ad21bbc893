// The seam between long work in the core and the program around it: progress steps, a turn for
// the user interface (where a Cancel request is noticed), modal messages, and the cancel flag.
// The desktop program, the command line and the tests each supply their own Host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rastrel {

class WorkPool;

class Host {
public:
    virtual ~Host() = default;

    // Progress step 0 to 20 of the running conversion or save. A host with a progress display
    // gives the user interface a turn whenever the step differs from the last one shown.
    virtual void Progress1(int step) = 0;

    // Gives the user interface a turn: pending input is handled here, so a Cancel request may
    // set Cancelled during this call.
    virtual void ProcessMessages() = 0;

    // A modal message box with a fixed text and an OK button.
    virtual void ShowMessage(std::string_view text) = 0;

    // The busy state around one conversion or save: the program's own commands are locked and
    // a progress display with the caption stands above them; `cancellable` says whether it
    // offers Cancel (a conversion does, a save does not). EndWork takes it down on every path.
    virtual void BeginWork(std::string_view caption, bool cancellable)
    {
        static_cast<void>(caption);
        static_cast<void>(cancellable);
    }
    virtual void EndWork() { }

    // Set by a Cancel request or by a segment list that cannot grow; polled by the long loops
    // and cleared when a conversion starts.
    bool Cancelled = false;

    // The threads long work may spread its computing over, given by the program (one for every
    // core, or as many as the user asked for); null: the calling thread alone. The work threads
    // never call the host: every call above comes from the thread that runs the work.
    WorkPool* Pool = nullptr;
};

// A host that shows nothing and never cancels: for work that runs without a user interface
// (benchmarks, tests that look only at results). Messages are kept so a caller can still read
// them.
class SilentHost : public Host {
public:
    void Progress1(int) override { }
    void ProcessMessages() override { }
    void ShowMessage(std::string_view text) override { Messages.emplace_back(text); }
    std::vector<std::string> Messages;
};

// Remembers the step last shown, so that a host can tell whether a Progress1 call changes it.
class ProgressStep {
public:
    // True when the step differs from the last one; the new step is then remembered.
    bool Change(int step)
    {
        if (step == LastStep)
            return false;
        LastStep = step;
        return true;
    }
    int LastStep = 0;
};

} // namespace rastrel
