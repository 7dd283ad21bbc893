/*
 * Builds the shell's labels, buttons, edits and frames, and implements a two-arrow stepping
 * control and a filter that drops one mouse press. The arrow control splits itself into an upper
 * and a lower half, and painting and hit testing share that split. The half held down is
 * remembered from press to release, so the painting shows it sunken while the slider base class
 * repeats the step. The filter sits on the application object from arming until the first press
 * inside its window, which it consumes as it removes itself.
 */
#include "controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOption>

namespace rastrel::shell {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(left, top);
    // The size is taken from the text once, here: outside a layout, a longer text set later is cut
    // off unless the label is adjusted again.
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

// A push button in a dialog is auto-default from the start, so Enter could press it. Both
// properties are cleared because a button may already have become the default.
void KeepFromEnter(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* button : buttons) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

UpDown::UpDown(QWidget* parent)
    : QAbstractSlider(parent)
{
    setOrientation(Qt::Vertical);
    setSingleStep(1);
    // The base class pages by 10; with 1, Page Up and Page Down move the value no further than the
    // arrow keys.
    setPageStep(1);
    // It is reached by the Tab key; a click steps it without taking the focus from the field
    // the user is in.
    setFocusPolicy(Qt::TabFocus);
}

QSize UpDown::sizeHint() const { return { 12, 20 }; }

QRect UpDown::UpRect() const { return { 0, 0, width(), height() / 2 }; }

// Takes the odd row when the height is odd: at 21, the upper half has rows 0 to 9 and this one the
// 11 rows from 10, leaving no gap.
QRect UpDown::DownRect() const { return { 0, height() / 2, width(), height() - height() / 2 }; }

void UpDown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    struct Half {
        QRect Place;
        SliderAction Action;
        QStyle::PrimitiveElement Arrow;
    };
    for (const Half& half : { Half { UpRect(), SliderSingleStepAdd, QStyle::PE_IndicatorArrowUp },
             Half { DownRect(), SliderSingleStepSub, QStyle::PE_IndicatorArrowDown } }) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = half.Place;
        // initFrom copies the widget's focus into each half; it is cleared here because one focus
        // frame is drawn round both at the end.
        button.state &= ~QStyle::State_HasFocus;
        button.state |= Pressed == half.Action ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = half.Place.adjusted(2, 1, -2, -1);
        if (Pressed == half.Action)
            arrow.rect.translate(1, 1);
        style()->drawPrimitive(half.Arrow, &arrow, &painter, this);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void UpDown::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Whatever lies outside the upper half counts as down.
    Pressed = UpRect().contains(event->position().toPoint()) ? SliderSingleStepAdd
                                                             : SliderSingleStepSub;
    triggerAction(Pressed);
    // The first step has just been made; holding the button repeats it after 400 ms and then every
    // 60 ms, so a one-second hold gives about 12 steps within the range.
    setRepeatAction(Pressed, 400, 60);
    update();
}

void UpDown::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Stops the repeat timer, without which the value would run on after the release.
    setRepeatAction(SliderNoAction);
    Pressed = SliderNoAction;
    update();
}

ClickSwallowerFilter::ClickSwallowerFilter(QWidget& window)
    : Window(window)
{
}

ClickSwallowerFilter::~ClickSwallowerFilter() { Disarm(); }

void ClickSwallowerFilter::Arm()
{
    // Arming twice still swallows only one press.
    if (!Armed)
        QCoreApplication::instance()->installEventFilter(this);
    Armed = true;
}

bool ClickSwallowerFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The second press of a quick pair arrives as a double click, so both types count. Releases
    // pass through, even the one that follows a swallowed press.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    // The platform window sees the press before the focus moves; only the press on the control
    // itself is dropped.
    auto* widget = qobject_cast<QWidget*>(watched);
    // A press in another window passes and leaves the filter armed. Since window() gives the
    // top-level ancestor, Window must itself be top-level to match.
    if (widget == nullptr || widget->window() != &Window)
        return false;
    Disarm();
    return true;
}

void ClickSwallowerFilter::Disarm()
{
    if (Armed)
        QCoreApplication::instance()->removeEventFilter(this);
    Armed = false;
}

} // namespace rastrel::shell
