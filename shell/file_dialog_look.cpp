#include "file_dialog_look.h"

#include "window_look.h"

#include <algorithm>

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QTreeView>

namespace rastrel::shell {

namespace {

    // The folder model's columns.
    constexpr int NameColumn = 0;
    constexpr int SizeColumn = 1;
    constexpr int TypeColumn = 2;
    constexpr int DateColumn = 3;
    // What a cell of the list needs beside its text so that the text is not cut short.
    constexpr int DateColumnMargin = 24;

    QMimeType TypeByName(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

} // namespace

QIcon NameOnlyIconProvider::icon(IconType type) const { return QFileIconProvider::icon(type); }

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    if (info.isDir())
        return icon(Folder);
    const QIcon file = icon(File);
    const QMimeType mime = TypeByName(info);
    return mime.isDefault() ? file : QIcon::fromTheme(mime.iconName(), file);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("フォルダー");
    const QString extension = info.suffix();
    if (extension.isEmpty())
        return QStringLiteral("ファイル");
    return extension.toUpper() + QStringLiteral(" ファイル");
}

QVariant JapaneseDatesModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole && index.column() == DateColumn) {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files != nullptr) {
            const QDateTime when = files->lastModified(mapToSource(index));
            if (when.isValid())
                return QLocale(QLocale::Japanese, QLocale::Japan)
                    .toString(when, QStringLiteral("yyyy/MM/dd H:mm"));
        }
    }
    return QIdentityProxyModel::data(index, role);
}

void DressFileDialog(QFileDialog& dialog, QWidget* parent)
{
    dialog.setIconProvider(new NameOnlyIconProvider);
    dialog.setProxyModel(new JapaneseDatesModel(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(FileDialogWidth, FileDialogHeight);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->resizeSection(NameColumn, 280);
        header->resizeSection(SizeColumn, 90);
        header->resizeSection(TypeColumn, 110);
        // Wide enough for the widest date and time, whatever the clock says: the width of a
        // digit differs from digit to digit in many fonts, and 10:00 is wider than 9:59.
        const QFontMetrics metrics = view->fontMetrics();
        QChar widest = QLatin1Char('0');
        for (char digit = '1'; digit <= '9'; ++digit)
            if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
                widest = QLatin1Char(digit);
        QString longest = QStringLiteral("0000/00/00 00:00");
        longest.replace(QLatin1Char('0'), widest);
        header->resizeSection(
            DateColumn, std::max(130, metrics.horizontalAdvance(longest) + DateColumnMargin));
    }
    if (parent != nullptr) {
        // The rule works on outer sizes, known once the native window exists.
        static_cast<void>(dialog.winId());
        CentreOver(dialog, *parent->window());
        // Larger than the main window, it would stick out of the screen at its corner.
        KeepOnScreen(dialog, *parent->window());
    }
}

} // namespace rastrel::shell
