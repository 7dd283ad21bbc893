// The progress window on its own: its layout, the step rule of Progress1 (which glyphs turn and
// when the user interface gets a turn), Cancel, the refused ways of closing it, and its place
// over the main window.
#include "tform4.h"

#include "widget_checks.h"
#include "window_look.h"

#include "common/host.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace rastrel::shell::test {
namespace {

    // The members are built in order, so mainWindow, host and turns exist before window takes the
    // first two and its callback counts in the third. They are destroyed in reverse, so window
    // goes before its parent, which therefore never tries to delete a member. The constructor body
    // runs last: mainWindow gets its geometry after window was built, so tests of the progress
    // window's place need windows of their own.
    class ProgressWindowTest : public testing::Test {
    protected:
        ProgressWindowTest() { mainWindow.setGeometry(100, 50, 400, 300); }

        QWidget mainWindow;
        SilentHost host;
        int turns = 0;
        TForm4 window { mainWindow, host, [this] { ++turns; } };
    };

    TEST_F(ProgressWindowTest, IsLaidOutAsDesigned)
    {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("読込中・・・"));
        EXPECT_EQ(window.size(), QSize(213, 101));
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
        EXPECT_EQ(window.font().pixelSize(), 12);
        EXPECT_EQ(window.font().family(), WindowFont().family());
        EXPECT_EQ(window.parentWidget(), &mainWindow);

        const Qt::WindowFlags flags = window.windowFlags();
        // Qt::Tool is made of several bits that other window types share, so the type part is
        // masked out and compared whole; a plain bit test would also accept a dialog.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);

        for (int step = 1; step <= 20; ++step) {
            SCOPED_TRACE(step);
            // Steps 1 to 10 fill the upper row and 11 to 20 the lower one. Step 13 gives column 2,
            // so its glyph stands at x = 8 + 40 = 48, y = 40.
            const int column = (step - 1) % 10;
            const auto* image = ExpectPlaced<QLabel>(window, QStringLiteral("Image%1").arg(step),
                { 8 + 20 * column, step <= 10 ? 16 : 40, 16, 16 });
            ASSERT_NE(image, nullptr);
            EXPECT_FALSE(window.IsDone(step)) << "every glyph starts pending";
        }
        for (const ArtPlace& h : { ArtPlace { "Image24", { 12, 72, 16, 16 }, ":/art/banana.bmp" },
                 ArtPlace { "Image25", { 32, 72, 16, 16 }, ":/art/banana-peeled.bmp" } }) {
            SCOPED_TRACE(h.Name);
            const auto* image = ExpectPlaced<QLabel>(window, h.Name, h.Place);
            ASSERT_NE(image, nullptr);
            // The window has not been shown yet, so isVisible() would be false for the other
            // glyphs too; isHidden() tells that this one was hidden by itself.
            EXPECT_TRUE(image->isHidden());
            // The glyph comes from the artwork, white made transparent.
            const QImage art(QString::fromLatin1(h.Art));
            ASSERT_FALSE(art.isNull());
            // The format with an alpha channel is fixed here so that qAlpha reads the real
            // transparency of the pixmap.
            const QImage shown = image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(shown.size(), QSize(16, 16));
            int transparent = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // The comparison works both ways: a white pixel that stays opaque fails, and
                    // so does a coloured one that turns transparent.
                    const bool white = art.pixel(x, y) == qRgb(255, 255, 255);
                    EXPECT_EQ(qAlpha(shown.pixel(x, y)) == 0, white) << x << "," << y;
                    transparent += white;
                }
            // Both bounds are needed because an entirely white or entirely coloured picture of 16
            // x 16 = 256 pixels would pass the loop above without showing that the two kinds are
            // told apart.
            EXPECT_GT(transparent, 0);
            EXPECT_LT(transparent, 256);
        }

        ASSERT_NE(window.CancelButton(), nullptr);
        // The Cancel button is Button1, at its place.
        EXPECT_EQ(ExpectPlaced<QPushButton>(window, "Button1", { 76, 68, 65, 21 }),
            window.CancelButton());
        EXPECT_EQ(window.CancelButton()->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        EXPECT_EQ(window.LastStep(), 0);
    }

    TEST_F(ProgressWindowTest, PeelsTheGlyphOfEachNewStepAndGivesATurn)
    {
        struct Case {
            const char* Name;
            std::vector<int> Steps;
            int Turns;
            int LastStep;
            std::set<int> Done;
        };
        std::vector<int> upTo10;
        for (int step = 0; step <= 10; ++step)
            upTo10.push_back(step);
        std::vector<int> upTo20 = upTo10;
        for (int step = 11; step <= 20; ++step)
            upTo20.push_back(step);
        const std::set<int> topRow(upTo10.begin() + 1, upTo10.end());
        const std::set<int> all(upTo20.begin() + 1, upTo20.end());

        // A step equal to the last one is ignored, and a new window's last step is 0, which is why
        // a leading 0 does nothing. A different step is remembered and gives a turn even when no
        // glyph belongs to it. For 4, 5, 3 that makes three turns, last step 3 and glyphs 3, 4 and
        // 5 peeled, since going back does not restore a glyph.
        const std::vector<Case> cases {
            { "0 right after creation does nothing at all", { 0 }, 0, 0, {} },
            { "the same step twice turns once", { 4, 4 }, 1, 4, { 4 } },
            { "21 is out of range but turns", { 21 }, 1, 21, {} },
            { "-1 is out of range but turns", { -1 }, 1, -1, {} },
            { "a step back peels again, later glyphs stay", { 4, 5, 3 }, 3, 3, { 3, 4, 5 } },
            { "a step back to 0 turns, nothing turns pending", { 20, 0 }, 2, 0, { 20 } },
            { "the cleanup's 0 to 10 peel the top row", upTo10, 10, 10, topRow },
            { "0 to 20 peel everything", upTo20, 20, 20, all },
            { "skipped steps stay pending", { 2, 7, 7, 12 }, 3, 12, { 2, 7, 12 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TForm4 fresh(mainWindow, host, [this] { ++turns; });
            // The callback of the new window counts in the fixture's counter, so it is reset after
            // construction and before the first step.
            turns = 0;
            for (const int step : c.Steps)
                fresh.Progress1(step);
            EXPECT_EQ(turns, c.Turns);
            EXPECT_EQ(fresh.LastStep(), c.LastStep);
            // Going through all twenty glyphs also catches one that was peeled without its step
            // being reported.
            for (int step = 1; step <= 20; ++step)
                EXPECT_EQ(fresh.IsDone(step), c.Done.contains(step)) << "glyph " << step;
        }
    }

    TEST_F(ProgressWindowTest, CancelSetsTheFlagAndHidesTheWindow)
    {
        window.show();
        // The click below needs a window that is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_FALSE(host.Cancelled);
        QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(host.Cancelled);
        EXPECT_FALSE(window.isVisible());
        // Still there for the work to report to until the host frees it.
        window.Progress1(2);
        EXPECT_TRUE(window.IsDone(2));
    }

    TEST_F(ProgressWindowTest, RefusesEveryOtherWayOfClosing)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The close box, Alt+F4 and the window manager's close all arrive as a close event.
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(window.isVisible());
        // Escape is sent to the window and to its button separately, since a key press reaches the
        // focused widget first and could be handled there.
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::keyClick(window.CancelButton(), Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        // A refused close must not count as Cancel, or the work would stop while its window stays
        // up.
        EXPECT_FALSE(host.Cancelled);
    }

    TEST(ProgressWindowPlace, StandsCentredOverTheMainWindowByOuterSizes)
    {
        // Sizes of the main window's client area; the rule works on the frames of both windows,
        // whatever frame the platform gives them.
        const std::vector<QRect> mainWindows {
            { 100, 50, 400, 300 },
            { 0, 0, 214, 102 },
            { 0, 0, 216, 104 },
            // Narrower and lower than the progress window: the differences are negative and odd,
            // where truncation toward zero and rounding down part.
            { 100, 50, 150, 80 },
            { 300, 200, 210, 98 },
        };
        for (const QRect& client : mainWindows) {
            SCOPED_TRACE(testing::PrintToString(client));
            QWidget mainWindow;
            // The main window is shown before the progress window is created, because the place is
            // worked out at creation and needs the real frame.
            ASSERT_TRUE(ShownAt(mainWindow, client));
            SilentHost host;
            TForm4 window(mainWindow, host, {});
            const QRect main = mainWindow.frameGeometry();
            const QSize own = window.frameGeometry().size();
            ASSERT_GE(own.width(), 213);
            ASSERT_GE(own.height(), 101);
            // If both frames are equally thick, the 150 x 80 case gives -63 and -21, so the
            // offsets are -31 and -10; rounding down would give -32 and -11.
            const int dx = main.width() - own.width();
            const int dy = main.height() - own.height();
            // Integer division in C++ truncates toward zero, as the rule does (-63 / 2 is -31).
            const QPoint expected(main.x() + dx / 2, main.y() + dy / 2);
            EXPECT_EQ(window.frameGeometry().topLeft(), expected);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_EQ(window.frameGeometry(), QRect(expected, own)) << "still centred when shown";
        }
    }

} // namespace
} // namespace rastrel::shell::test
