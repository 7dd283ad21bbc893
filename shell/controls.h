// The makers the windows build their controls with: each control gets its object name and its
// designed place in its parent's coordinates (pixels, x to the right, y down), so a window's code
// states only what is its own: texts, flags, fonts and connections.
#pragma once

#include <QRect>
#include <QString>

#include <initializer_list>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QWidget;

namespace rastrel::shell {

// Names `control` and puts it at `place`; gives it back for the caller to go on with.
template <typename Control>
Control* Placed(Control* control, const QString& name, const QRect& place)
{
    control->setObjectName(name);
    control->setGeometry(place);
    return control;
}

// A caption whose text starts at (left, top) and that is as large as its text.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top);

// A label showing `picture`. The pictures carry their own transparency; the label adds no
// background of its own.
QLabel* MakePicture(
    QWidget* parent, const QString& name, const QPixmap& picture, const QRect& place);

QPushButton* MakeButton(
    QWidget* parent, const QString& name, const QString& text, const QRect& place);

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, const QRect& place);

QGroupBox* MakeGroupBox(
    QWidget* parent, const QString& name, const QString& title, const QRect& place);

// A one-pixel lowered rectangle around a group of controls.
QFrame* MakeBevel(QWidget* parent, const QString& name, const QRect& place);

// Keeps `buttons` from answering Enter: a button that is default, or auto-default in a dialog,
// would be clicked by it.
void KeepFromEnter(std::initializer_list<QPushButton*> buttons);

} // namespace rastrel::shell
