/*
 * Builds a small form of radio buttons, a number box and check boxes from one set of reading
 * options, and turns the widgets' state back into such a set. The constructor places the controls,
 * fills them from the options it is given and only then connects them. Chosen reads the controls
 * afresh at every call, so the widgets hold the state in between and the caller's options are not
 * written to. OK and Cancel show only in the dialog's result.
 */
#include "reading_options.h"

#include "controls.h"
#include "window_look.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace rastrel::shell {

namespace {

    // The level shown while another choice is selected: the middle of the range.
    constexpr int ShownLevel = 128;

} // namespace

ReadingOptionsDialog::ReadingOptionsDialog(QWidget& mainWindow, const ReadingOptions& now)
    : QDialog(&mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ReadingOptions"));
    setWindowTitle(QStringLiteral("読み取りの設定"));
    setFont(WindowFont());
    setFixedSize(328, 238);

    GroupBox1 = MakeGroupBox(this, QStringLiteral("GroupBox1"),
        QStringLiteral("インクとして読む画素"), { 8, 8, 312, 92 });
    // Having GroupBox1 as their common parent makes the three radio buttons exclusive: checking
    // one unchecks the others.
    RadioBlack = Placed(new QRadioButton(QStringLiteral("真っ黒だけ"), GroupBox1),
        QStringLiteral("RadioBlack"), { 12, 20, 200, 20 });
    RadioAuto = Placed(new QRadioButton(QStringLiteral("自動"), GroupBox1),
        QStringLiteral("RadioAuto"), { 12, 42, 200, 20 });
    RadioLevel = Placed(new QRadioButton(QStringLiteral("明るさ"), GroupBox1),
        QStringLiteral("RadioLevel"), { 12, 64, 64, 20 });
    SpinLevel = Placed(new QSpinBox(GroupBox1), QStringLiteral("SpinLevel"), { 80, 64, 57, 20 });
    // The range has to come before setValue below: a new QSpinBox ends at 99, so a level of 128
    // would be cut to 99.
    SpinLevel->setRange(0, 255);
    LabelLevel
        = MakeLabel(GroupBox1, QStringLiteral("LabelLevel"), QStringLiteral("以下"), 144, 68);
    CheckAnyFormat = Placed(
        new QCheckBox(QStringLiteral("バナナを使うときもビットマップ以外の画像を読む"), this),
        QStringLiteral("CheckAnyFormat"), { 12, 106, 308, 20 });
    GroupBox2 = MakeGroupBox(
        this, QStringLiteral("GroupBox2"), QStringLiteral("読み取った線"), { 8, 132, 312, 70 });
    CheckMergeLines = Placed(new QCheckBox(QStringLiteral("直線にまとめる"), GroupBox2),
        QStringLiteral("CheckMergeLines"), { 12, 20, 288, 20 });
    CheckDeskew = Placed(new QCheckBox(QStringLiteral("傾きを補正する"), GroupBox2),
        QStringLiteral("CheckDeskew"), { 12, 42, 288, 20 });
    Button1
        = MakeButton(this, QStringLiteral("Button1"), QStringLiteral("OK"), { 192, 210, 61, 21 });
    Button2 = MakeButton(
        this, QStringLiteral("Button2"), QStringLiteral("ｷｬﾝｾﾙ"), { 259, 210, 61, 21 });
    Button1->setDefault(true);

    switch (now.Threshold.Mode) {
    case ThresholdMode::ExactBlack:
        RadioBlack->setChecked(true);
        break;
    case ThresholdMode::Auto:
        RadioAuto->setChecked(true);
        break;
    case ThresholdMode::Level:
        RadioLevel->setChecked(true);
        break;
    }
    SpinLevel->setValue(
        now.Threshold.Mode == ThresholdMode::Level ? now.Threshold.Level : ShownLevel);
    // Set by hand once, because the toggled connection is made further down and so misses the
    // choice checked above.
    SpinLevel->setEnabled(RadioLevel->isChecked());
    CheckAnyFormat->setChecked(now.AnyFormat);
    CheckMergeLines->setChecked(now.MergeLines);
    CheckDeskew->setChecked(now.Deskew);

    connect(RadioLevel, &QRadioButton::toggled, SpinLevel, &QSpinBox::setEnabled);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // Each call puts its second widget after its first, so the chain has to be written in the
    // order Tab visits.
    setTabOrder(RadioBlack, RadioAuto);
    setTabOrder(RadioAuto, RadioLevel);
    setTabOrder(RadioLevel, SpinLevel);
    setTabOrder(SpinLevel, CheckAnyFormat);
    setTabOrder(CheckAnyFormat, CheckMergeLines);
    setTabOrder(CheckMergeLines, CheckDeskew);
    setTabOrder(CheckDeskew, Button1);
    setTabOrder(Button1, Button2);

    // The rule works on outer sizes, and the frame is known only once the native window exists.
    create();
    CentreOver(*this, mainWindow);
}

// RadioBlack is not tested: with it checked, Threshold keeps the default value of InkThreshold, so
// a change to that default changes what this choice returns. The number box counts only with
// RadioLevel: 90 in it gives Level with 90, while under Auto the 90 is dropped.
ReadingOptions ReadingOptionsDialog::Chosen() const
{
    ReadingOptions chosen;
    if (RadioAuto->isChecked())
        chosen.Threshold = { ThresholdMode::Auto };
    else if (RadioLevel->isChecked())
        chosen.Threshold = { ThresholdMode::Level, SpinLevel->value() };
    chosen.AnyFormat = CheckAnyFormat->isChecked();
    chosen.MergeLines = CheckMergeLines->isChecked();
    chosen.Deskew = CheckDeskew->isChecked();
    return chosen;
}

} // namespace rastrel::shell
