// A Prompts for the widget tests: every call is recorded in order (kind, text, caption) and the
// questions and file dialogs are answered from queues the test fills beforehand, so no box or
// dialog ever blocks. An empty queue answers No / cancelled.
#pragma once

#include "prompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace rastrel::shell::test {

struct PromptCall {
    enum Kind { Message, Error, Question, OpenFile, SaveFile } kind;
    QString text;
    QString caption;
    QWidget* parent = nullptr;
};

class AnsweringPrompts : public Prompts {
public:
    void Message(QWidget* parent, const QString& text) override
    {
        Calls.push_back({ PromptCall::Message, text, {}, parent });
        if (OnMessage)
            OnMessage();
    }

    void Error(QWidget* parent, const QString& text) override
    {
        Calls.push_back({ PromptCall::Error, text, {}, parent });
        if (OnError)
            OnError();
    }

    bool Question(QWidget* parent, const QString& caption, const QString& text) override
    {
        Calls.push_back({ PromptCall::Question, text, caption, parent });
        if (QuestionAnswers.empty())
            return false;
        const bool answer = QuestionAnswers.front();
        QuestionAnswers.pop_front();
        return answer;
    }

    std::optional<QString> OpenFile(QWidget* parent, const OpenRequest& request) override
    {
        Calls.push_back({ PromptCall::OpenFile, {}, {}, parent });
        LastOpen = request;
        return Take(OpenAnswers);
    }

    std::optional<QString> SaveFile(QWidget* parent, const SaveRequest& request) override
    {
        Calls.push_back({ PromptCall::SaveFile, request.FileName, {}, parent });
        LastSave = request;
        return Take(SaveAnswers);
    }

    // The texts of the message and error boxes, in the order they were shown.
    QStringList Texts() const
    {
        QStringList texts;
        for (const PromptCall& call : Calls)
            if (call.kind == PromptCall::Message || call.kind == PromptCall::Error)
                texts << call.text;
        return texts;
    }

    // The calls of one kind, in order.
    std::vector<PromptCall> CallsOf(PromptCall::Kind kind) const
    {
        std::vector<PromptCall> calls;
        for (const PromptCall& call : Calls)
            if (call.kind == kind)
                calls.push_back(call);
        return calls;
    }

    std::vector<PromptCall> Calls;
    std::deque<bool> QuestionAnswers;
    std::deque<std::optional<QString>> OpenAnswers;
    std::deque<std::optional<QString>> SaveAnswers;
    std::optional<OpenRequest> LastOpen;
    std::optional<SaveRequest> LastSave;
    // Run while a message or error box "is shown", so a test can look at the state at that moment.
    std::function<void()> OnMessage;
    std::function<void()> OnError;

private:
    static std::optional<QString> Take(std::deque<std::optional<QString>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace rastrel::shell::test
