#include "tform4.h"

#include "art_resources.h"
#include "controls.h"
#include "window_look.h"

#include "common/host.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <utility>

namespace rastrel::shell {

namespace {

    // The glyph bitmaps have a white background that must not show.
    QPixmap LoadGlyph(const QString& fileName)
    {
        QPixmap glyph = ArtPicture(fileName);
        glyph.setMask(glyph.createMaskFromColor(Qt::white));
        return glyph;
    }

    // Every glyph is 16 pixels square.
    QRect GlyphPlace(int left, int top) { return { left, top, 16, 16 }; }

} // namespace

TForm4::TForm4(QWidget& mainWindow, Host& host, std::function<void()> turn)
    : QWidget(&mainWindow,
        // A title bar without a close box: closing is refused anyway (closeEvent), this only
        // keeps the window manager from offering it.
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , Host_(host)
    , Turn(std::move(turn))
{
    setObjectName(QStringLiteral("TForm4"));
    setFont(WindowFont());
    setFixedSize(213, 101);
    setWindowTitle(QStringLiteral("読込中・・・"));

    for (int i = 0; i < 10; ++i) {
        Images[i] = Placed(
            new QLabel(this), QStringLiteral("Image%1").arg(i + 1), GlyphPlace(8 + 20 * i, 16));
        Images[i + 10] = Placed(
            new QLabel(this), QStringLiteral("Image%1").arg(i + 11), GlyphPlace(8 + 20 * i, 40));
    }
    Image24 = MakePicture(this, QStringLiteral("Image24"), LoadGlyph(QStringLiteral("banana.bmp")),
        GlyphPlace(12, 72));
    Image24->hide();
    Image25 = MakePicture(this, QStringLiteral("Image25"),
        LoadGlyph(QStringLiteral("banana-peeled.bmp")), GlyphPlace(32, 72));
    Image25->hide();

    Button1
        = MakeButton(this, QStringLiteral("Button1"), QStringLiteral("ｷｬﾝｾﾙ"), { 76, 68, 65, 21 });
    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);

    FormCreate(mainWindow);
}

void TForm4::FormCreate(QWidget& mainWindow)
{
    // The centring rule works on outer sizes; the frame is known once the native window exists
    // (at once on most platforms; an X11 window manager decides only when the window is mapped).
    create();
    CentreOver(*this, mainWindow);
    for (QLabel* image : Images)
        image->setPixmap(Image24->pixmap());
    LastStep_ = 0;
}

void TForm4::Progress1(int step)
{
    if (step == LastStep_)
        return;
    if (static_cast<unsigned>(step) - 1U < 20U)
        ImageOf(step)->setPixmap(Image25->pixmap());
    if (Turn)
        Turn();
    LastStep_ = step;
}

bool TForm4::IsDone(int step) const
{
    if (static_cast<unsigned>(step) - 1U >= 20U)
        return false;
    // Each image holds a shared copy of one of the two glyphs, so the cache keys tell them apart.
    return ImageOf(step)->pixmap().cacheKey() == Image25->pixmap().cacheKey();
}

QLabel* TForm4::ImageOf(int step) const { return Images[static_cast<std::size_t>(step - 1)]; }

void TForm4::Button1Click()
{
    Host_.Cancelled = true;
    ClosingByCancel = true;
    close();
    ClosingByCancel = false;
}

void TForm4::closeEvent(QCloseEvent* event)
{
    // The close box, Alt+F4 and the window manager all arrive here: only Cancel may close.
    if (ClosingByCancel)
        event->accept();
    else
        event->ignore();
}

void TForm4::keyPressEvent(QKeyEvent* event)
{
    if (!RefuseEscape(*event))
        QWidget::keyPressEvent(event);
}

} // namespace rastrel::shell
