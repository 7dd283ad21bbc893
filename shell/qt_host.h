// The desktop program's side of the Host seam: the busy state (main window disabled, progress
// window up, busy cursor during a save), progress steps on the progress window, turns of the Qt
// event loop, and modal message boxes through the program's prompts.
#pragma once

#include "common/host.h"

#include <memory>
#include <string_view>

class QWidget;

namespace rastrel::shell {

class Prompts;
class TForm4;

class QtHost final : public Host {
public:
    // `mainWindow` is disabled while work runs and is the owner of the progress window.
    QtHost(QWidget& mainWindow, Prompts& prompts);
    ~QtHost() override;

    void Progress1(int step) override;
    // Processes pending events only when there are any: the trace gives a turn at every line.
    void ProcessMessages() override;
    void ShowMessage(std::string_view text) override;
    void BeginWork(std::string_view caption, bool cancellable) override;
    void EndWork() override;

    // True between BeginWork and EndWork.
    bool Busy() const;
    // The progress window while work runs; null otherwise.
    TForm4* ProgressWindow() const;
    // How many times pending events have really been processed: the cheap turns that found
    // nothing due are not counted.
    long long Turns() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace rastrel::shell
