// The reading options: what counts as ink (the picture's exact black, the level Otsu's method
// picks, or every pixel at most a luminance level), whether the cleanup reads every picture
// format instead of Windows bitmaps only, and the two steps after the trace: merging the pieces
// of straight lines and taking the scan's skew out. A small modal dialog centred over the main
// window; OK keeps what is shown, Cancel and the close box keep what was there.
#pragma once

#include "app/conversion_input.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace rastrel::shell {

struct ReadingOptions {
    InkThreshold Threshold;
    bool AnyFormat = false;
    bool MergeLines = false;
    bool Deskew = false;
};

class ReadingOptionsDialog final : public QDialog {
    Q_OBJECT

public:
    // Shows `now`; `mainWindow` owns the dialog and is what it centres over.
    ReadingOptionsDialog(QWidget& mainWindow, const ReadingOptions& now);

    // What the dialog shows now.
    ReadingOptions Chosen() const;

private:
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioBlack = nullptr;
    QRadioButton* RadioAuto = nullptr;
    QRadioButton* RadioLevel = nullptr;
    QSpinBox* SpinLevel = nullptr;
    QLabel* LabelLevel = nullptr;
    QCheckBox* CheckAnyFormat = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CheckMergeLines = nullptr;
    QCheckBox* CheckDeskew = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};

} // namespace rastrel::shell
