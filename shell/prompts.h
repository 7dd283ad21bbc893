// Every modal interaction of the desktop program goes through this one interface: message boxes,
// the Yes/No question, and the open and save dialogs. The program uses QtPrompts, which shows the
// real Qt boxes and dialogs; tests give their own answers without blocking.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace rastrel::shell {

// One file type of a file dialog: its text as shown and the patterns it matches.
struct FileType {
    QString Label; // "ビットマップ (*.bmp)"
    QStringList Patterns; // "*.bmp"
};

struct OpenRequest {
    QString Folder; // where the dialog starts
    QList<FileType> Types;
};

struct SaveRequest {
    QString Folder;
    QString FileName; // proposed name, no folder
    QString DefaultExtension; // without the dot: "dxf"
    int FilterIndex = 1; // 1-based index of the selected type
    QList<FileType> Types;
    // The extension (with the dot) of each type by its 1-based index, for rewriting the name
    // when the user picks another type.
    QStringList TypeExtensions;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A plain message box titled "RastrelTamlow" with an OK button.
    virtual void Message(QWidget* parent, const QString& text) = 0;
    // The general error handler's box: titled "RastrelTamlow", error icon, OK.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool Question(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The full name of the chosen existing file, or nothing when cancelled.
    virtual std::optional<QString> OpenFile(QWidget* parent, const OpenRequest& request) = 0;
    // The full name chosen (the dialog has already asked before overwriting it), or nothing.
    virtual std::optional<QString> SaveFile(QWidget* parent, const SaveRequest& request) = 0;
};

} // namespace rastrel::shell
