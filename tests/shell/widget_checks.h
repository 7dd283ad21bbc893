// Checks the widget tests share: finding a named child of a window, comparing a control's place
// and text with its design, and showing a stand-in main window; with readable failure output for
// Qt's geometry types and strings.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// gtest finds these next to the types, in the global namespace.
inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QPoint& p, std::ostream* out) { *out << p.x() << "," << p.y(); }
inline void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << "x" << s.height(); }
inline void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }

namespace rastrel::shell::test {

// The child of `window` named `name` (at any depth); a failure and null when there is none.
template <typename T> T* Child(const QObject& window, const QString& name)
{
    auto* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

template <typename T> T* Child(const QObject& window, const char* name)
{
    return Child<T>(window, QString::fromLatin1(name));
}

// The child `name` of `window`, checked to stand at `place`; null when there is none.
template <typename T>
T* ExpectPlaced(const QObject& window, const QString& name, const QRect& place)
{
    T* child = Child<T>(window, name);
    if (child) {
        EXPECT_EQ(child->geometry(), place) << name.toStdString();
    }
    return child;
}

template <typename T> T* ExpectPlaced(const QObject& window, const char* name, const QRect& place)
{
    return ExpectPlaced<T>(window, QString::fromLatin1(name), place);
}

// What the user sees of a label: its text, starting at its place, and nothing cut off.
inline void ExpectLabel(const QObject& window, const char* name, QPoint place, const QString& text)
{
    SCOPED_TRACE(name);
    const auto* label = Child<QLabel>(window, name);
    if (!label)
        return;
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->pos(), place);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
}

// Puts the client area of `window` at `client` and shows it; whether it came up on the screen.
inline bool ShownAt(QWidget& window, const QRect& client)
{
    window.setGeometry(client);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// A label of a window that shows a picture of the artwork (a resource path such as
// ":/art/title.png").
struct ArtPlace {
    const char* Name;
    QRect Place;
    const char* Art;
};

} // namespace rastrel::shell::test
