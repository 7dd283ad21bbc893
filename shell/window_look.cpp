#include "window_look.h"

#include "app/placement.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace rastrel::shell {

QFont WindowFont()
{
    // After the gothic the windows were drawn with: the Japanese fonts every Windows since Vista
    // has (MS UI Gothic is the gothic's own family; Meiryo and Yu Gothic replace it on newer
    // systems), then the metric-compatible gothic of Linux.
    QString chosen = InstalledJapaneseFamily({ QStringLiteral("ＭＳ ゴシック"),
        QStringLiteral("MS Gothic"), QStringLiteral("MS UI Gothic"), QStringLiteral("Meiryo"),
        QStringLiteral("メイリオ"), QStringLiteral("Yu Gothic"), QStringLiteral("游ゴシック"),
        QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック") });
    if (chosen.isEmpty()) {
        const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
        if (!families.isEmpty())
            chosen = families.front();
    }
    QFont font(chosen);
    font.setPixelSize(12);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QString InstalledJapaneseFamily(std::initializer_list<QString> wanted)
{
    const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    // The order of `wanted` sets the preference, not the order of the database.
    for (const QString& family : wanted)
        if (families.contains(family))
            return family;
    return {};
}

void CentreOver(QWidget& window, const QWidget& mainWindow)
{
#ifdef Q_OS_WIN
    // Windows knows a window's frame once the window exists, not before; the rule is about
    // outer sizes.
    static_cast<void>(window.winId());
#endif
    const QRect main = mainWindow.frameGeometry();
    const QRect own = window.frameGeometry();
    const WindowPlace place = CentredOver(
        { main.left(), main.top(), main.width(), main.height() }, own.width(), own.height());
    // move() places the frame's top-left corner, so the outer rule holds with any frame.
    window.move(place.Left, place.Top);
}

void KeepOnScreen(QWidget& window, const QWidget& screenOf)
{
    const QScreen* screen = screenOf.screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const int left = std::clamp(
        frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int top = std::clamp(
        frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    window.move(left, top);
}

bool RefuseEscape(QKeyEvent& event)
{
    if (event.key() != Qt::Key_Escape)
        return false;
    event.accept();
    return true;
}

} // namespace rastrel::shell
