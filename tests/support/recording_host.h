// A Host for tests: it logs every call in order and can raise Cancelled at the n-th turn.
#pragma once

#include "common/host.h"

#include <functional>
#include <string>
#include <vector>

namespace rastrel::test {

struct HostEvent {
    enum Kind { Progress, Turn, Message, Begin, End } kind;
    int step = 0; // for Progress; for Begin, 1 when the work can be cancelled
    std::string text; // for Message and Begin (the caption)
    bool operator==(const HostEvent&) const = default;
};

class RecordingHost : public Host {
public:
    void Progress1(int step) override;
    void ProcessMessages() override;
    void ShowMessage(std::string_view text) override;
    void BeginWork(std::string_view caption, bool cancellable) override;
    void EndWork() override;

    // The steps of every Progress1 call, in order.
    std::vector<int> Steps() const;
    // How many turns (ProcessMessages calls) were given.
    int Turns() const;
    std::vector<std::string> Messages() const;

    // Cancelled is set during the n-th turn (1-based); 0 never.
    int CancelAtTurn = 0;
    // Called during every turn with its number, after the cancel rule; lets a test look at the
    // state the core has reached at that point.
    std::function<void(int)> OnTurn;

    std::vector<HostEvent> Events;

private:
    int turns_ = 0;
};

} // namespace rastrel::test
