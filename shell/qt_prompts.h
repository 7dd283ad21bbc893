// The program's real modal interactions: Qt message boxes titled "RastrelTamlow", and the file
// dialogs: on Windows the system's own, elsewhere Qt's (the open dialog with a preview of the
// picture under the cursor); either save dialog gives the name the extension of a newly picked
// file type.
#pragma once

#include "prompts.h"

#include <memory>
#include <optional>

class QFileDialog;
class QLabel;

namespace rastrel::shell {

// Whether QtPrompts shows the system's file dialogs: on Windows.
bool SystemFileDialogs();

class QtPrompts final : public Prompts {
public:
    void Message(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    bool Question(QWidget* parent, const QString& caption, const QString& text) override;
    std::optional<QString> OpenFile(QWidget* parent, const OpenRequest& request) override;
    std::optional<QString> SaveFile(QWidget* parent, const SaveRequest& request) override;

    // The system's file dialogs or Qt's; tests that answer a dialog through its widgets want Qt's.
    bool SystemDialogs = SystemFileDialogs();
};

// The two file dialogs as QtPrompts runs them, ready to be shown; tests drive Qt's own without
// blocking. The open dialog accepts only an existing file; Qt's has a preview, the child widget
// named "PicturePreview". The save dialog asks before overwriting the chosen file and refuses a
// name in a folder that does not exist.
std::unique_ptr<QFileDialog> MakeOpenDialog(
    QWidget* parent, const OpenRequest& request, bool system = false);
std::unique_ptr<QFileDialog> MakeSaveDialog(
    QWidget* parent, const SaveRequest& request, bool system = false);

// The full name chosen in a dialog that was accepted; nothing when it was cancelled.
std::optional<QString> ChosenFile(const QFileDialog& dialog);

// The texts of the dialog's file types as the user sees them, in order.
QStringList FileTypeTexts(const QFileDialog& dialog);

} // namespace rastrel::shell
