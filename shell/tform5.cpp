#include "tform5.h"

#include "controls.h"
#include "window_look.h"

#include "app/scale_field.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rastrel::shell {

TForm5::TForm5(QWidget& mainWindow, QLineEdit& scaleField)
    : QDialog(&mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , ScaleField(scaleField)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("計算"));
    setFont(WindowFont());
    setFixedSize(244, 199);

    // The bevels come first so that the controls inside them are drawn above them.
    Bevel1 = MakeBevel(this, QStringLiteral("Bevel1"), { 4, 4, 237, 41 });
    Bevel2 = MakeBevel(this, QStringLiteral("Bevel2"), { 4, 52, 237, 113 });
    Label1 = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("計算結果："), 12, 16);
    Label6 = MakeLabel(this, QStringLiteral("Label6"), QStringLiteral("1.0000"), 76, 16);
    Label2 = MakeLabel(this, QStringLiteral("Label2"),
        QStringLiteral("・スキャナで読み込んだ図面のスケール"), 12, 64);
    Label3 = MakeLabel(this, QStringLiteral("Label3"), QStringLiteral("Scale = １／"), 52, 84);
    Label4 = MakeLabel(
        this, QStringLiteral("Label4"), QStringLiteral("・スキャナの読取り解像度"), 12, 116);
    Label5 = MakeLabel(this, QStringLiteral("Label5"), QStringLiteral("dpi"), 144, 136);
    Edit1 = MakeEdit(this, QStringLiteral("Edit1"), QStringLiteral("100"), { 128, 80, 45, 20 });
    Edit2 = MakeEdit(this, QStringLiteral("Edit2"), QStringLiteral("100"), { 84, 132, 53, 20 });
    Button1
        = MakeButton(this, QStringLiteral("Button1"), QStringLiteral("OK"), { 112, 172, 61, 21 });
    Button2 = MakeButton(
        this, QStringLiteral("Button2"), QStringLiteral("Cancel"), { 176, 172, 61, 21 });

    KeepFromEnter({ Button1, Button2 });

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    Edit1->setFocus();

    // Connected after the initial texts are in: the result is not computed until the user
    // changes something, so it opens as "1.0000".
    connect(Edit1, &QLineEdit::textChanged, this, &TForm5::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm5::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);

    FormCreate(mainWindow);
}

void TForm5::FormCreate(QWidget& mainWindow)
{
    // The rule works on outer sizes, and the frame is known only once the native window exists.
    create();
    CentreOver(*this, mainWindow);
}

void TForm5::Edit1Change()
{
    // Text that is not a number, and a resolution of 0, leave the last result on display.
    const std::optional<float> n = ReadNumber(Edit1->text().toStdString());
    const std::optional<float> dpi = ReadNumber(Edit2->text().toStdString());
    if (!n || !dpi)
        return;
    const std::optional<float> scale = CalculateScale(*n, *dpi);
    if (!scale)
        return;
    Label6->setText(QString::fromUtf8(ShowNumber(*scale)));
    Label6->adjustSize();
}

void TForm5::Button1Click()
{
    // Copied as displayed; the scale field checks its text when the user leaves it.
    ScaleField.setText(Label6->text());
    accept();
}

void TForm5::Button2Click() { reject(); }

void TForm5::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape; the close box and Cancel still close.
    if (!RefuseEscape(*event))
        QDialog::keyPressEvent(event);
}

} // namespace rastrel::shell
