// The main window's decisions that need no widget: the text of the general error handler, the
// folder change with its fallback, the folder a chosen file leaves behind, the file types of the
// open and save dialogs, the second overwrite question of the save command, the texts the commands
// show, and where a stored window position is put. Paths cross between Qt and the core as UTF-16.
#pragma once

#include "export/save_formats.h"
#include "formats/picture_formats.h"
#include "prompts.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace rastrel::shell {

inline constexpr const char* ApplicationTitle = "RastrelTamlow";
inline constexpr const char* NoDataText = "保存するデータがありません。";
inline constexpr const char* ConfirmCaption = "確認";
// What the pass count does, on its caption, its field and its up-down.
inline constexpr const char* PassCountTip = "線を細くする処理の回数（0 で処理なし）";
// The two lines are joined by a line feed followed by a carriage return.
inline constexpr const char* EmptyListQuestionText = "線の本数が０です。\n\r保存しますか。";

// The error's own text, with "." appended when its last character sorts after "." (every
// Japanese character does; "." itself and ")" do not).
QString ErrorBoxText(const QString& text);

std::filesystem::path ToPath(const QString& fileName);
QString FromPath(const std::filesystem::path& path);

// Makes `remembered` the current folder, or else `programFolder`; when neither can be entered,
// throws Error with the text of the failure on the program's folder.
void ChangeFolder(const QString& remembered, const QString& programFolder);

// The absolute folder of a file, with a trailing "/": what the dialogs remember.
QString FolderOf(const QString& fileName);

// "1234本のデータがあるよ。"
QString SegmentCountText(std::int32_t count);

// What the open command says when the cleanup's own bitmap reader refused a file that does not
// begin as a Windows bitmap, the cleanup of every format being off: how to read it.
inline constexpr const char* CleanupReadsBitmapsOnlyText
    = "ビットマップ以外の画像は、バナナの束の数が 0 のときだけ読めます。バナナを使って読むには、"
      "「読み取りの設定」で「バナナを使うときもビットマップ以外の画像を読む」をオンにしてください";
// The reader's text for a file that does not begin with the bitmap signature.
inline constexpr const char* NotABitmapReaderText = "not a readable Windows bitmap (bad magic)";

// "1234本のデータがあるよ。", and on a second line the level the automatic threshold chose.
QString ResultText(std::int32_t count, std::optional<int> chosenThreshold);

// The open dialog's file types, with the texts and patterns exactly as the registry gives them.
QList<FileType> OpenFileTypes(const FileFilter& filter);

// What the save dialog starts with: the fixed three file types, their extensions, and the name,
// default extension and type proposed for `mode` from the last opened file.
SaveRequest SaveDialogRequest(const QString& folder, const QString& sourceFileName, SaveMode mode);

// The writer of `mode` puts its own extension on the chosen name. When the file it will really
// write is another file than the one the dialog asked about and it exists, that file; else nothing.
std::optional<std::filesystem::path> OtherFileToOverwrite(
    const std::filesystem::path& chosen, SaveMode mode);
// "plan.txt は既に存在します。\n上書きしますか。"
QString OverwriteQuestionText(const std::filesystem::path& written);

// A stored window position is used as it stands when some screen holds a part of the window's top
// edge (where its title bar can be grabbed); otherwise the window goes to the top-left corner of
// the primary screen's available area. `frame` is the window's outer rectangle at the stored place.
QPoint PlaceOnScreen(const QRect& frame, const QList<QRect>& screens, const QRect& primary);

} // namespace rastrel::shell
