/*
 * Creates Qt widgets under a given parent, which then owns and deletes them, and gives each an
 * object name and a fixed position. The makers pass the new widget through Placed, except the one
 * for text labels, which takes its size from the text.
 */
#include "controls.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace rastrel::shell {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(left, top);
    // The size is worked out once, from the present text and font; changing either later leaves
    // the label at its old size.
    label->adjustSize();
    return label;
}

QLabel* MakePicture(
    QWidget* parent, const QString& name, const QPixmap& picture, const QRect& place)
{
    QLabel* label = Placed(new QLabel(parent), name, place);
    label->setPixmap(picture);
    return label;
}

QPushButton* MakeButton(
    QWidget* parent, const QString& name, const QString& text, const QRect& place)
{
    return Placed(new QPushButton(text, parent), name, place);
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, const QRect& place)
{
    return Placed(new QLineEdit(text, parent), name, place);
}

QGroupBox* MakeGroupBox(
    QWidget* parent, const QString& name, const QString& title, const QRect& place)
{
    return Placed(new QGroupBox(title, parent), name, place);
}

QFrame* MakeBevel(QWidget* parent, const QString& name, const QRect& place)
{
    QFrame* bevel = Placed(new QFrame(parent), name, place);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(1);
    return bevel;
}

void KeepFromEnter(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* button : buttons) {
        // A push button inside a dialog is auto-default unless told otherwise, so clearing the
        // default flag alone would not be enough.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

} // namespace rastrel::shell
