// The makers the windows build their controls with: each control gets its object name and its
// designed place in its parent's coordinates (pixels, x to the right, y down), so a window's code
// states only what is its own: texts, flags, fonts and connections. Also the two controls of our
// own: the up-down buttons and the filter that drops a click the focus rules refused.
#pragma once

#include <QAbstractSlider>
#include <QObject>
#include <QRect>
#include <QString>

#include <initializer_list>

class QEvent;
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

// A small up-down control: two arrow buttons stacked, stepping a position inside a range without
// wrapping; held down they repeat, and the Up and Down keys step it too.
class UpDown final : public QAbstractSlider {
public:
    explicit UpDown(QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect UpRect() const;
    QRect DownRect() const;

    SliderAction Pressed = SliderNoAction;
};

// A click on a control moves the focus when the button goes down. When leaving the scale field is
// refused, the field takes the focus back and the click must not go on to act on that control:
// once armed, the next press delivered to a widget of `window` is dropped, so its release finds
// the control not pressed and does nothing.
class ClickSwallowerFilter final : public QObject {
public:
    explicit ClickSwallowerFilter(QWidget& window);
    ~ClickSwallowerFilter() override;

    void Arm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Disarm();

    QWidget& Window;
    bool Armed = false;
};

} // namespace rastrel::shell
