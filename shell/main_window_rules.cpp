/*
 * Holds the main window's decisions as free functions that keep no state of their own, so the
 * window passes in everything they judge by. Most of them only turn values into texts, requests or
 * positions. ChangeFolder alone alters something outside: the current folder of the whole process,
 * against which relative names are then resolved. File names pass through ToPath and FromPath on
 * their way between Qt strings and file system paths.
 */
#include "main_window_rules.h"

#include "common/error.h"
#include "common/file_error.h"
#include "export/file_output.h"

#include <QDir>
#include <QFileInfo>

#include <system_error>

namespace rastrel::shell {

QString ErrorBoxText(const QString& text)
{
    // The empty test must come first, since back() needs a character. The comparison is by UTF-16
    // code: "abc" becomes "abc.", while a text ending in ")" (0x29, below 0x2E) stays.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

std::filesystem::path ToPath(const QString& fileName)
{
    return std::filesystem::path(fileName.toStdU16String());
}

QString FromPath(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

void ChangeFolder(const QString& remembered, const QString& programFolder)
{
    std::error_code ec;
    if (!remembered.isEmpty()) {
        std::filesystem::current_path(ToPath(remembered), ec);
        if (!ec)
            return;
    }
    std::filesystem::path folder = ToPath(programFolder);
    ec.clear();
    std::filesystem::current_path(folder, ec);
    if (!ec)
        return;
    // The failure is told about the folder itself, not about an empty name after its last "/".
    if (folder.has_relative_path() && !folder.has_filename())
        folder = folder.parent_path();
    // A program folder "/opt/app/" is named here as "/opt/app"; "/" has no relative part and stays
    // whole.
    throw Error(FileErrorText(ec.default_error_condition().value(), folder));
}

QString FolderOf(const QString& fileName)
{
    QString folder = QFileInfo(fileName).absolutePath();
    // A file directly under the root already gives "/", which must not become "//".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString SegmentCountText(std::int32_t count)
{
    return QString::number(count) + QStringLiteral("本のデータがあるよ。");
}

QString ResultText(std::int32_t count, std::optional<int> chosenThreshold)
{
    QString text = SegmentCountText(count);
    // Tests whether a level is present, not its value, so a chosen level of 0 is shown too.
    if (chosenThreshold)
        text += QStringLiteral("\nしきい値 %1").arg(*chosenThreshold);
    return text;
}

QList<FileType> OpenFileTypes(const FileFilter& filter)
{
    QList<FileType> types;
    for (const FilterEntry& entry : filter.Entries) {
        FileType type { QString::fromUtf8(entry.Label), {} };
        for (const std::string& pattern : entry.Patterns)
            type.Patterns << QString::fromUtf8(pattern);
        types << type;
    }
    return types;
}

SaveRequest SaveDialogRequest(const QString& folder, const QString& sourceFileName, SaveMode mode)
{
    const SaveProposal proposal = ProposeSave(ToPath(sourceFileName), mode);
    SaveRequest request;
    request.Folder = folder;
    request.FileName = QString::fromUtf8(proposal.FileName);
    request.DefaultExtension = QString::fromUtf8(proposal.DefaultExtension);
    request.FilterIndex = proposal.FilterIndex;
    for (const SaveFileType& type : SaveFileTypes())
        request.Types << FileType { QString::fromUtf8(type.Label),
            { QString::fromUtf8(type.Pattern) } };
    // Types and TypeExtensions are matched by position, so both lists must keep the same order:
    // FilterIndex 1 means element 0 of each.
    for (const SaveFormat& format : SaveFormats())
        request.TypeExtensions << QString::fromUtf8(format.Extension);
    return request;
}

std::optional<std::filesystem::path> OtherFileToOverwrite(
    const std::filesystem::path& chosen, SaveMode mode)
{
    const std::filesystem::path written = WithExtension(chosen, SaveFormatFor(mode).Extension);
    std::error_code ec;
    if (written == chosen || !std::filesystem::exists(written, ec))
        return std::nullopt;
    // Where names differ only in case and the file system ignores case, both are one file, and
    // the dialog has asked about it already.
    if (std::filesystem::exists(chosen, ec) && std::filesystem::equivalent(chosen, written, ec))
        return std::nullopt;
    return written;
}

QString OverwriteQuestionText(const std::filesystem::path& written)
{
    return FromPath(written.filename()) + QStringLiteral(" は既に存在します。\n上書きしますか。");
}

QPoint PlaceOnScreen(const QRect& frame, const QList<QRect>& screens, const QRect& primary)
{
    if (screens.isEmpty())
        return frame.topLeft();
    // Only this one-pixel strip counts: a frame whose top is at -10 on a single screen starting at
    // 0 is moved, although its body is visible. The width is at least 1 because an empty rectangle
    // intersects nothing.
    const QRect topEdge(frame.left(), frame.top(), qMax(frame.width(), 1), 1);
    for (const QRect& screen : screens)
        if (screen.intersects(topEdge))
            return frame.topLeft();
    return primary.topLeft();
}

} // namespace rastrel::shell
