// The values that survive from one run to the next, read when the main window is created and
// written when it closes: organisation "Kestrum", application "RastrelTamlow", group "System",
// every value stored as text. Beside the six of the main window, the four reading options.
#pragma once

#include "app/conversion_input.h"

#include <QString>

#include <stdexcept>

class QSettings;

namespace rastrel::shell {

// A stored value that is not text: "'%s' のデータ型が不正です" with the value's name.
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    // A new object holds the state the windows have before anything is read: the main window at
    // its designed place, SaveMode 0 (which acts as text), no folders (the dialogs then start in
    // the program's folder), three passes. These are not the defaults of a missing value; Load
    // gives those.
    int Left = 203;
    int Top = 118;
    int SaveMode = 0;
    QString OpenDir;
    QString SaveDir;
    int Loop = 3;
    // What counts as ink ("Threshold": empty for exact black, "auto" or 0 to 255), whether the
    // cleanup reads every picture format ("AnyFormat"), and whether the traced lines are merged
    // ("MergeLines") and turned back by the scan's skew ("Deskew"), the last three "0" or "1"; a
    // bad text gives exact black and "0".
    InkThreshold Threshold;
    bool AnyFormat = false;
    bool MergeLines = false;
    bool Deskew = false;

    static constexpr int MinLoop = 0;
    static constexpr int MaxLoop = 16;

    // Reads the values in the order Left, Top, SaveMode, OpenDir, SaveDir, Loop, Threshold,
    // AnyFormat, MergeLines, Deskew, assigning each field as it is read. A missing value, or an
    // integer whose text is not an optional sign followed by decimal digits within the int32 range,
    // gives the default: Left 0, Top 0, SaveMode 1, Loop 3, the folders `programFolder` with a
    // trailing "/". Loop is brought into MinLoop to MaxLoop. A value that is not text throws
    // SettingsTypeError; that field and the ones after it keep what they held before, and the
    // object is complete enough to be used.
    void Load(QSettings& store, const QString& programFolder);
    // Writes all ten values as text (integers as decimal text, folders as they stand). Throws
    // std::runtime_error naming the store's file when they cannot be written
    // ("設定を保存できませんでした: …"). Lines of the file that QSettings could not parse are
    // dropped without a word when the values are written.
    void Save(QSettings& store) const;
};

} // namespace rastrel::shell
