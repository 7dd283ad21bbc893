// The Qt host: the busy state it puts up and takes down, the turns it gives the user interface,
// its message boxes, and whole conversions and saves of the core run through it.
#include "qt_host.h"

#include "answering_prompts.h"
#include "app/drawing.h"
#include "common/error.h"
#include "support/bitmap_builder.h"
#include "support/temp_folder.h"
#include "tform4.h"
#include "widget_checks.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace rastrel::shell::test {
namespace {

    using rastrel::test::BitmapBuilder;
    using rastrel::test::TempFolder;

    // What the user would see at one moment of the work.
    struct Moment {
        bool Busy;
        bool MainEnabled;
        bool WindowShown;
        // Empty when there is no progress window, in which case WindowShown and CancelShown are
        // false too.
        QString Caption;
        bool CancelShown;
        bool WaitCursor;
    };

    // overrideCursor() gives the top of the application's cursor stack, or null when the stack is
    // empty, so the null test must come first. A wait cursor lying under another one is not
    // noticed.
    bool WaitCursorOn()
    {
        return QApplication::overrideCursor() != nullptr
            && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }

    // host holds on to mainWindow and prompts, so it is declared after them and is destroyed
    // first.
    class QtHostTest : public testing::Test {
    protected:
        QtHostTest() { mainWindow.setGeometry(100, 100, 500, 400); }
        // The cursor stack belongs to the application and outlives a test. One test leaves a cross
        // cursor on it on purpose, and a failed assertion can leave others, so the stack is
        // emptied one entry at a time before the next test.
        ~QtHostTest() override
        {
            while (QApplication::overrideCursor() != nullptr)
                QApplication::restoreOverrideCursor();
        }

        // Without a progress window the pointer is null, so it is tested before every use. The
        // button counts as visible only while the window around it is shown.
        Moment Now() const
        {
            TForm4* window = host.ProgressWindow();
            return { host.Busy(), mainWindow.isEnabled(), window != nullptr && window->isVisible(),
                window != nullptr ? window->windowTitle() : QString(),
                window != nullptr && window->CancelButton()->isVisible(), WaitCursorOn() };
        }

        // Whether the busy state is completely down.
        void ExpectIdle() const
        {
            EXPECT_FALSE(host.Busy());
            EXPECT_TRUE(mainWindow.isEnabled());
            EXPECT_EQ(host.ProgressWindow(), nullptr);
            // The host returning null does not prove that the window is gone; one that was let go
            // but not deleted would still be found among the children of the main window.
            EXPECT_TRUE(mainWindow.findChildren<TForm4*>().isEmpty()) << "no window left over";
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }

        QWidget mainWindow;
        AnsweringPrompts prompts;
        QtHost host { mainWindow, prompts };
    };

    TEST_F(QtHostTest, PutsTheBusyStateUpAndTakesItDown)
    {
        struct Case {
            const char* Caption;
            bool Cancellable;
        };
        mainWindow.show();
        for (const Case& c :
            { Case { ConvertCaption, true }, Case { "plan.DXFをDXF形式で保存中", false } }) {
            SCOPED_TRACE(c.Caption);
            ExpectIdle();
            host.BeginWork(c.Caption, c.Cancellable);
            // QPointer turns null when its object is deleted, which lets the check after EndWork
            // see that the window was really freed.
            const QPointer<TForm4> window = host.ProgressWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            const Moment busy = Now();
            EXPECT_TRUE(busy.Busy);
            EXPECT_FALSE(busy.MainEnabled);
            EXPECT_TRUE(busy.WindowShown);
            EXPECT_EQ(busy.Caption, QString::fromUtf8(c.Caption));
            EXPECT_EQ(busy.CancelShown, c.Cancellable);
            EXPECT_EQ(busy.WaitCursor, !c.Cancellable) << "the busy cursor is for a save only";
            EXPECT_EQ(window->parentWidget(), &mainWindow);
            EXPECT_FALSE(window->isModal());
            // The window belongs to the disabled main window but must take input itself.
            EXPECT_TRUE(window->isEnabled());

            host.EndWork();
            EXPECT_EQ(window, nullptr) << "the progress window is freed";
            ExpectIdle();
            // Ending work that is not running must change nothing, so an extra call on a clean-up
            // path does no harm.
            host.EndWork();
            ExpectIdle();
        }
    }

    TEST_F(QtHostTest, EndWorkRestoresOnlyItsOwnCursor)
    {
        // This cursor stands for one set by somebody else. The save puts the wait cursor on top of
        // it and the first EndWork takes that off; the second EndWork has nothing of its own left
        // to take.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        host.BeginWork("a.txtをTxt形式で保存中", false);
        EXPECT_TRUE(WaitCursorOn());
        host.EndWork();
        host.EndWork();
        // A conversion puts up no cursor, so its EndWork must not remove one either, or the cross
        // would be lost here.
        host.BeginWork(ConvertCaption, true);
        host.EndWork();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    }

    TEST_F(QtHostTest, CancelOnTheProgressWindowSetsTheHostsFlag)
    {
        mainWindow.show();
        host.BeginWork(ConvertCaption, true);
        TForm4* window = host.ProgressWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
        EXPECT_TRUE(host.Cancelled);
        EXPECT_FALSE(window->isVisible());
        // The hidden window has to stay because the work goes on reporting steps until it notices
        // the flag.
        EXPECT_EQ(host.ProgressWindow(), window) << "kept until the work ends";
        EXPECT_TRUE(host.Busy());
        host.EndWork();
        ExpectIdle();
    }

    TEST_F(QtHostTest, TurnsHandleAPendingCancelClick)
    {
        mainWindow.show();
        host.BeginWork(ConvertCaption, true);
        TForm4* window = host.ProgressWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The first turn of a busy state always processes, so the window paints before work.
        const long long before = host.Turns();
        host.ProcessMessages();
        EXPECT_EQ(host.Turns(), before + 1);

        // A click queued as a user's would be; the work only polls through ProcessMessages.
        QPushButton* cancel = window->CancelButton();
        const QPointF centre = QRectF(cancel->rect()).center();
        const QPointF global = cancel->mapToGlobal(centre);
        // QTest::mouseClick would deliver the click at once and prove nothing about the turns.
        // Posted events wait in the queue, which owns and deletes them, until a turn processes
        // them. The release is what completes the click, so both must be posted, in this order.
        QCoreApplication::postEvent(cancel,
            new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(cancel,
            new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                Qt::NoButton, Qt::NoModifier));
        QElapsedTimer waited;
        waited.start();
        // A single turn need not process events, so the loop keeps polling as the work would. The
        // limit of five seconds turns a click that is never handled into a failure instead of an
        // endless loop.
        while (!host.Cancelled && waited.elapsed() < 5000)
            host.ProcessMessages();
        EXPECT_TRUE(host.Cancelled);
        host.EndWork();
    }

    TEST_F(QtHostTest, ProgressGoesToTheWindowWithItsStepRule)
    {
        host.Progress1(3); // no window: nothing to show, nothing to process
        EXPECT_EQ(host.Turns(), 0);

        host.BeginWork(ConvertCaption, true);
        TForm4* window = host.ProgressWindow();
        // The difference from this value is checked, so turns counted while the busy state was
        // being put up do not matter.
        const long long before = host.Turns();
        host.Progress1(0);
        EXPECT_EQ(host.Turns(), before) << "a fresh window's step 0 gives no turn";
        host.Progress1(3);
        host.Progress1(3);
        // Two reports of step 3 give one turn, because the repeated step is dropped by the window.
        EXPECT_EQ(host.Turns(), before + 1);
        EXPECT_TRUE(window->IsDone(3));
        EXPECT_EQ(window->LastStep(), 3);
        host.EndWork();

        // The next busy state starts with a fresh window.
        host.BeginWork(ConvertCaption, true);
        EXPECT_FALSE(host.ProgressWindow()->IsDone(3));
        EXPECT_EQ(host.ProgressWindow()->LastStep(), 0);
        host.EndWork();
    }

    TEST_F(QtHostTest, MessagesStandOverTheProgressWindowWhileItIsShown)
    {
        // The three messages cover three states: no busy state, a shown progress window, and one
        // hidden by Cancel while the work is still running. The expected parents are the main
        // window, the progress window and the main window again.
        host.ShowMessage("保存が終了しました。");
        host.BeginWork(ConvertCaption, true);
        host.ShowMessage("ファイルが読み込めませんした。");
        QTest::mouseClick(host.ProgressWindow()->CancelButton(), Qt::LeftButton);
        host.ShowMessage("メモリが確保出来ませんでした。");
        // The pointer is fetched before EndWork, after which the host returns null.
        TForm4* window = host.ProgressWindow();
        host.EndWork();

        // This must stop the test on a mismatch, as the lines below index the three calls.
        ASSERT_EQ(prompts.Calls.size(), 3u);
        EXPECT_EQ(prompts.Texts(),
            (QStringList { QStringLiteral("保存が終了しました。"),
                QStringLiteral("ファイルが読み込めませんした。"),
                QStringLiteral("メモリが確保出来ませんでした。") }));
        EXPECT_EQ(prompts.Calls[0].kind, PromptCall::Message);
        EXPECT_EQ(prompts.Calls[0].parent, &mainWindow);
        EXPECT_EQ(prompts.Calls[1].parent, window);
        EXPECT_EQ(prompts.Calls[2].parent, &mainWindow) << "a hidden window cannot carry a box";
    }

    // Whole runs of the core through the host. A zero-interval timer fires at every turn that
    // processes events, so it records what the user saw at each of them.
    class QtHostWorkTest : public QtHostTest {
    protected:
        // The base fixture is complete at this point, so the observer can use its host and
        // mainWindow. PassCount starts at 0, and tests that care about passes set their own value.
        QtHostWorkTest()
        {
            mainWindow.show();
            drawing.PassCount = 0;
            observer.setInterval(0);
            QObject::connect(&observer, &QTimer::timeout, [this] {
                // The moment is recorded before atTurn runs, so a click made there does not change
                // what is recorded for the same turn.
                moments.push_back(Now());
                // Calling an empty std::function throws, and most tests leave this one unset.
                if (atTurn)
                    atTurn();
            });
            observer.start();
        }

        // A 24-bit white picture with a frame, a cross and a diagonal of black pixels.
        std::filesystem::path Picture(const std::string& name) const
        {
            // The picture has horizontal lines in rows 3, 15 and 26 over columns 2 to 37, vertical
            // lines in columns 2, 20 and 37 over rows 3 to 26, and a diagonal from (5, 5) to (24,
            // 24). The lines cross and touch, and a white margin remains around them.
            const int width = 40, height = 30;
            BitmapBuilder builder(width, height, 24);
            builder.Pixels(std::vector<std::uint32_t>(width * height, 0xFFFFFF));
            for (int x = 2; x < 38; ++x)
                builder.Pixel(x, 3, 0).Pixel(x, 26, 0).Pixel(x, 15, 0);
            for (int y = 3; y < 27; ++y)
                builder.Pixel(2, y, 0).Pixel(37, y, 0).Pixel(20, y, 0);
            for (int i = 0; i < 20; ++i)
                builder.Pixel(5 + i, 5 + i, 0);
            return folder.Write(name, builder.Build());
        }

        TempFolder folder;
        Drawing drawing;
        QTimer observer;
        std::vector<Moment> moments;
        // Extra work for a test to do at a turn, from inside the event processing of the host.
        std::function<void()> atTurn;
    };

    TEST_F(QtHostWorkTest, AConversionRunsInsideTheBusyState)
    {
        const auto file = Picture("plan.bmp");
        // The second round uses the same host and drawing again, so it also shows that a finished
        // conversion leaves nothing behind that disturbs the next one.
        for (const int passes : { 0, 3 }) {
            SCOPED_TRACE(passes);
            drawing.PassCount = passes;
            moments.clear();
            EXPECT_EQ(drawing.ScanData(file, host), ConversionResult::Completed);
            EXPECT_TRUE(drawing.DataReady);
            EXPECT_GT(drawing.List.SegmentCount(), 0);
            ExpectIdle();
            // Without this the loop below would pass on an empty list, that is, when the
            // conversion gave no turn at all.
            ASSERT_FALSE(moments.empty());
            // No moment is exempt: a conversion gives its turns inside the busy state, unlike a
            // save, whose first turn comes before it.
            for (const Moment& m : moments) {
                EXPECT_TRUE(m.Busy);
                EXPECT_FALSE(m.MainEnabled);
                EXPECT_TRUE(m.WindowShown);
                EXPECT_EQ(m.Caption, QString::fromUtf8(ConvertCaption));
                EXPECT_TRUE(m.CancelShown);
                EXPECT_FALSE(m.WaitCursor);
            }
            EXPECT_TRUE(prompts.Calls.empty());
        }
    }

    TEST_F(QtHostWorkTest, CancelDuringAConversionStopsIt)
    {
        const auto file = Picture("plan.bmp");
        for (const int passes : { 0, 3 }) {
            SCOPED_TRACE(passes);
            drawing.PassCount = passes;
            // The click happens inside a turn, as a user's would. It hides the window, so the
            // visibility test keeps later turns of the same conversion from clicking again.
            atTurn = [this] {
                if (TForm4* window = host.ProgressWindow(); window && window->isVisible())
                    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
            };
            EXPECT_EQ(drawing.ScanData(file, host), ConversionResult::Cancelled);
            EXPECT_FALSE(drawing.DataReady);
            ExpectIdle();
        }
    }

    TEST_F(QtHostWorkTest, AFailedLoadTakesTheBusyStateDown)
    {
        for (const int passes : { 0, 3 }) {
            SCOPED_TRACE(passes);
            drawing.PassCount = passes;
            // The file was never written, so loading throws. The result is cast away because the
            // exception is what matters.
            EXPECT_THROW(static_cast<void>(drawing.ScanData(folder / "absent.bmp", host)), Error);
            EXPECT_FALSE(drawing.DataReady);
            // The error leaves ScanData while the busy state may be up, so it has to be taken down
            // on the way out; otherwise the main window would stay disabled.
            ExpectIdle();
        }
    }

    TEST_F(QtHostWorkTest, ASaveShowsItsCaptionAndReportsAfterTheBusyState)
    {
        ASSERT_EQ(drawing.ScanData(Picture("plan.bmp"), host), ConversionResult::Completed);
        drawing.ScaleFactor = 0.5F;
        moments.clear();
        // Starts as false so that a message that never comes fails the check too.
        bool idleAtMessage = false;
        // The hook looks at the host at the moment of the message. After SaveData has returned the
        // host is idle in any case, and the order could no longer be seen.
        prompts.OnMessage = [&] {
            idleAtMessage = !host.Busy() && mainWindow.isEnabled()
                && host.ProgressWindow() == nullptr && QApplication::overrideCursor() == nullptr;
        };

        EXPECT_EQ(
            drawing.SaveData(folder / "plan.DXF", SaveMode::Dxf, host), WriterResult::Written);
        // The save is asked for plan.DXF and the file is looked up as plan.dxf, while the caption
        // checked below keeps the capitals as given.
        EXPECT_TRUE(std::filesystem::exists(folder / "plan.dxf"));
        ExpectIdle();
        EXPECT_EQ(prompts.Texts(), QStringList { QString::fromUtf8(SaveDoneText) });
        EXPECT_TRUE(idleAtMessage) << "the completion message comes after the busy state";
        EXPECT_EQ(prompts.Calls.back().parent, &mainWindow);

        // The first turn comes before the busy state, the others inside it.
        ASSERT_GE(moments.size(), 2u);
        // The size was checked first because front() needs an element, and the loop below needs a
        // second one to check anything.
        EXPECT_FALSE(moments.front().Busy);
        for (std::size_t i = 1; i < moments.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(moments[i].Busy);
            EXPECT_FALSE(moments[i].MainEnabled);
            EXPECT_EQ(moments[i].Caption, QStringLiteral("plan.DXFをDXF形式で保存中"));
            EXPECT_FALSE(moments[i].CancelShown);
            EXPECT_TRUE(moments[i].WaitCursor);
        }
    }

    TEST_F(QtHostWorkTest, AFailedSaveTakesTheBusyStateDown)
    {
        ASSERT_EQ(drawing.ScanData(Picture("plan.bmp"), host), ConversionResult::Completed);
        // The folder in between does not exist, so the output file cannot be created and the save
        // ends with an exception.
        EXPECT_THROW(static_cast<void>(drawing.SaveData(
                         folder / "no-such-folder" / "plan.txt", SaveMode::Text, host)),
            Error);
        ExpectIdle();
        EXPECT_TRUE(prompts.Texts().isEmpty()) << "no completion message";
    }

} // namespace
} // namespace rastrel::shell::test
