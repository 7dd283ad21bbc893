/*
 * Lays out two pictures, one label and one button at fixed places, centres the dialog over the
 * main window once its size is set, and ends it as accepted when OK is clicked.
 */
#include "tform3.h"

#include "art_resources.h"
#include "controls.h"
#include "window_look.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace rastrel::shell {

TForm3::TForm3(QWidget& mainWindow)
    : QDialog(&mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setFont(WindowFont());
    setFixedSize(253, 190);

    Image2 = MakePicture(this, QStringLiteral("Image2"), ArtPicture(QStringLiteral("title.png")),
        { 43, 16, 160, 24 });
    Image1 = MakePicture(this, QStringLiteral("Image1"), ArtPicture(QStringLiteral("program.png")),
        { 187, 48, 32, 32 });
    Label1 = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Tamlow edition."), 78, 60);
    Button1
        = MakeButton(this, QStringLiteral("Button1"), QStringLiteral("OK"), { 97, 160, 61, 22 });
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button2Click);

    FormCreate(mainWindow);
}

void TForm3::FormCreate(QWidget& mainWindow)
{
    // The rule works on outer sizes, and the frame is known only once the native window exists.
    create();
    CentreOver(*this, mainWindow);
}

// Button1 is wired to this slot in spite of the number in its name; accept() hides the dialog and
// does not delete it.
void TForm3::Button2Click() { accept(); }

} // namespace rastrel::shell
