// How the program's file dialogs look and behave beyond Qt's defaults: a size at which names,
// sizes and dates are not cut, centred over the main window, Japanese dates and type texts, and
// type texts and icons taken from the file name alone, so that the dialog never reads a file's
// contents (a FIFO, a file under /proc or on a slow network folder would stall it).
#pragma once

#include <QFileIconProvider>
#include <QIdentityProxyModel>

class QFileDialog;
class QWidget;

namespace rastrel::shell {

inline constexpr int FileDialogWidth = 960;
inline constexpr int FileDialogHeight = 500;

// Types and icons by the name: "フォルダー" for a folder, the extension's type otherwise.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// The dialog's folder model with its dates written the Japanese way ("2027/01/04 9:05").
class JapaneseDatesModel final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// Gives `dialog` the provider, the dates, its size and column widths, and centres it over
// `parent` (when there is one), moved onto the screen where it would stick out.
void DressFileDialog(QFileDialog& dialog, QWidget* parent);

} // namespace rastrel::shell
