// What every window of the program shares: the Japanese gothic font at 12 pixels, centring a
// secondary window over the main window by the integer rule on the outer sizes, and the Escape
// key that closes none of them by itself.
#pragma once

#include <QFont>
#include <QString>

#include <initializer_list>

class QKeyEvent;
class QWidget;

namespace rastrel::shell {

// "ＭＳ ゴシック" 12 px where that font is installed, else a Japanese font Windows has (MS UI
// Gothic, Meiryo, Yu Gothic), else a metric-compatible Japanese gothic (IPAGothic), else any font
// with Japanese glyphs.
QFont WindowFont();

// The first of `wanted` that is installed as a font with Japanese glyphs; empty when none is.
QString InstalledJapaneseFamily(std::initializer_list<QString> wanted);

// Moves `window` so that it stands centred over `mainWindow` (frame geometries, integer halving
// truncating toward zero).
void CentreOver(QWidget& window, const QWidget& mainWindow);

// Moves `window` (its frame) into the available area of `screenOf`'s screen where it sticks
// out, so that a window larger than the one it is centred over stays reachable.
void KeepOnScreen(QWidget& window, const QWidget& screenOf);

// Accepts `event` when it is the Escape key, so that it neither closes the window nor goes on to
// another widget; whether it was.
bool RefuseEscape(QKeyEvent& event);

} // namespace rastrel::shell
