/*
 * Turns each host call into one entry of a single event list, so a test can check the order across
 * all kinds of call; the filtered views are rebuilt from that list on request, while turns have
 * their own counter.
 */
#include "support/recording_host.h"

namespace rastrel::test {

void RecordingHost::Progress1(int step) { Events.push_back({ HostEvent::Progress, step, {} }); }

void RecordingHost::ProcessMessages()
{
    ++turns_;
    Events.push_back({ HostEvent::Turn, 0, {} });
    // Equality raises the flag on that one turn only, so a flag lowered afterwards stays down on
    // later turns.
    if (CancelAtTurn != 0 && turns_ == CancelAtTurn)
        Cancelled = true;
    if (OnTurn)
        OnTurn(turns_);
}

void RecordingHost::ShowMessage(std::string_view text)
{
    Events.push_back({ HostEvent::Message, 0, std::string(text) });
}

void RecordingHost::BeginWork(std::string_view caption, bool cancellable)
{
    Events.push_back({ HostEvent::Begin, cancellable ? 1 : 0, std::string(caption) });
}

void RecordingHost::EndWork() { Events.push_back({ HostEvent::End, 0, {} }); }

std::vector<int> RecordingHost::Steps() const
{
    std::vector<int> steps;
    for (const auto& e : Events)
        if (e.kind == HostEvent::Progress)
            steps.push_back(e.step);
    return steps;
}

int RecordingHost::Turns() const { return turns_; }

std::vector<std::string> RecordingHost::Messages() const
{
    std::vector<std::string> texts;
    for (const auto& e : Events)
        if (e.kind == HostEvent::Message)
            texts.push_back(e.text);
    return texts;
}

} // namespace rastrel::test
