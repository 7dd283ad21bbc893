// The three small dialogs: the calculator's layout, live result, OK and Cancel and the keys that
// must not close it; the settings dialog's tabs, separator edits and preview; the version
// dialog's pictures and OK; and where each of them stands over the main window.
#include "app/placement.h"
#include "reading_options.h"
#include "tform2.h"
#include "tform3.h"
#include "tform5.h"
#include "widget_checks.h"
#include "window_look.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace rastrel::shell::test {
namespace {

    // Asked as the input method asks the focused widget.
    bool InputMethodEnabled(QWidget& widget)
    {
        // sendEvent delivers the query before it returns, so the answer can be read from the same
        // object at once. A widget that leaves the query unanswered gives an empty value, which
        // reads as false.
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QApplication::sendEvent(&widget, &query);
        return query.value(Qt::ImEnabled).toBool();
    }

    // Equal minimum and maximum sizes are what keep the user from resizing the dialog. The sizes
    // are those of the client area, without the window frame.
    void ExpectFixedDialog(const QDialog& dialog, const QString& caption, QSize client)
    {
        EXPECT_EQ(dialog.windowTitle(), caption);
        EXPECT_EQ(dialog.size(), client);
        EXPECT_EQ(dialog.minimumSize(), client);
        EXPECT_EQ(dialog.maximumSize(), client);
        const Qt::WindowFlags flags = dialog.windowFlags();
        // The window type is a value spread over several bits that other types share, so it is
        // masked out and compared as a whole; testing single bits would also accept other kinds of
        // window.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(dialog.font().family(), WindowFont().family());
        EXPECT_EQ(dialog.font().pixelSize(), 12);
    }

    // ---- The calculator ------------------------------------------------------------------------

    class CalculatorTest : public testing::Test {
    protected:
        // The members are built before this body runs, so the dialog already exists when the main
        // window gets its geometry and the field its text. The 0.5 is a marker: tests that expect
        // nothing to be copied look for it afterwards.
        CalculatorTest()
        {
            mainWindow.setGeometry(100, 80, 500, 400);
            scaleField.setText(QStringLiteral("0.5"));
            dialog.show();
        }

        QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(dialog, name); }
        // Reads the label that shows the live result, which is also the text that OK is expected
        // to copy.
        QString Result() const { return Child<QLabel>(dialog, "Label6")->text(); }

        // The order of these members matters. The dialog is built with references to the two above
        // it and is destroyed before them, so neither the field nor the dialog is still a child
        // when the main window goes.
        QWidget mainWindow;
        QLineEdit scaleField { &mainWindow };
        TForm5 dialog { mainWindow, scaleField };
    };

    TEST_F(CalculatorTest, IsLaidOutAsDesigned)
    {
        ExpectFixedDialog(dialog, QStringLiteral("計算"), { 244, 199 });
        EXPECT_EQ(dialog.parentWidget(), &mainWindow);

        for (const auto& [name, place] : { std::pair { "Bevel1", QRect(4, 4, 237, 41) },
                 std::pair { "Bevel2", QRect(4, 52, 237, 113) } }) {
            const auto* bevel = ExpectPlaced<QFrame>(dialog, name, place);
            ASSERT_NE(bevel, nullptr);
            EXPECT_EQ(bevel->frameShadow(), QFrame::Sunken) << name;
        }
        ExpectLabel(dialog, "Label1", { 12, 16 }, QStringLiteral("計算結果："));
        // This is a starting text, not a calculated one: the initial 100 and 100 in the edits
        // would give 100 x 25.4 / 100 = 25.40000. It stays until an edit changes.
        ExpectLabel(dialog, "Label6", { 76, 16 }, QStringLiteral("1.0000"));
        ExpectLabel(
            dialog, "Label2", { 12, 64 }, QStringLiteral("・スキャナで読み込んだ図面のスケール"));
        ExpectLabel(dialog, "Label3", { 52, 84 }, QStringLiteral("Scale = １／"));
        ExpectLabel(dialog, "Label4", { 12, 116 }, QStringLiteral("・スキャナの読取り解像度"));
        ExpectLabel(dialog, "Label5", { 144, 136 }, QStringLiteral("dpi"));
        ExpectPlaced<QLineEdit>(dialog, "Edit1", { 128, 80, 45, 20 });
        ExpectPlaced<QLineEdit>(dialog, "Edit2", { 84, 132, 53, 20 });
        EXPECT_EQ(Edit("Edit1")->text(), QStringLiteral("100"));
        EXPECT_EQ(Edit("Edit2")->text(), QStringLiteral("100"));
        ExpectPlaced<QPushButton>(dialog, "Button1", { 112, 172, 61, 21 });
        ExpectPlaced<QPushButton>(dialog, "Button2", { 176, 172, 61, 21 });
        EXPECT_EQ(Child<QPushButton>(dialog, "Button1")->text(), QStringLiteral("OK"));
        EXPECT_EQ(Child<QPushButton>(dialog, "Button2")->text(), QStringLiteral("Cancel"));
    }

    TEST_F(CalculatorTest, TabGoesEdit1Edit2Button1Button2)
    {
        // The application has a focus widget only while one of its windows is active, so without
        // this wait the next lines could work on a null pointer.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), Edit("Edit1"));
        std::vector<QString> order;
        // Four presses for four stops: the last one must come back to Edit1, which shows that
        // nothing else in the dialog takes part in the tab order.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.push_back(QApplication::focusWidget()->objectName());
        }
        EXPECT_EQ(order,
            (std::vector<QString> { QStringLiteral("Edit2"), QStringLiteral("Button1"),
                QStringLiteral("Button2"), QStringLiteral("Edit1") }));
    }

    // Each case starts from a fresh dialog and sets the edits one after the other, as a user
    // who selects a field's text and types over it.
    TEST(CalculatorResult, FollowsEveryChangeAndKeepsTheLastResultOnBadInput)
    {
        struct Step {
            const char* Edit;
            const char* Text;
        };
        struct Case {
            std::vector<Step> Steps;
            const char* Result;
        };
        // The result is Edit1 x 25.4 / Edit2 with five decimals, for example 100 x 25.4 / 400 =
        // 6.35000. Empty text, a zero divisor, letters and "1/100" keep the previous result, while
        // spaces around a number are accepted. The value 846.66669 comes from single precision:
        // 2540 / 3 is 846.66666..., and the nearest float is about 846.666687.
        const std::vector<Case> cases {
            { {}, "1.0000" },
            { { { "Edit2", "400" } }, "6.35000" },
            { { { "Edit1", "1000" }, { "Edit1", "100" } }, "25.40000" },
            { { { "Edit2", "300" }, { "Edit1", "50" } }, "4.23333" },
            { { { "Edit2", "400" }, { "Edit2", "" } }, "6.35000" },
            { { { "Edit2", "400" }, { "Edit2", "0" } }, "6.35000" },
            { { { "Edit2", "400" }, { "Edit2", "0.0" } }, "6.35000" },
            { { { "Edit2", "400" }, { "Edit1", "abc" } }, "6.35000" },
            { { { "Edit1", "1/100" } }, "1.0000" },
            { { { "Edit1", "-100" }, { "Edit2", "400" } }, "-6.35000" },
            { { { "Edit1", " 25 " } }, "6.35000" },
            { { { "Edit2", "3" } }, "846.66669" },
        };
        // The dialog is never shown here, so the result must follow changes of the text alone,
        // without focus or key events. In the case that sets 1000 and then 100, the detour is
        // needed because setting the text already there is no change and would leave 1.0000.
        for (const Case& c : cases) {
            QWidget mainWindow;
            QLineEdit scaleField(&mainWindow);
            TForm5 dialog(mainWindow, scaleField);
            // Collects the steps as text, so that a failure names the whole sequence and not just
            // its last edit.
            std::string trace;
            for (const Step& step : c.Steps) {
                trace += std::string(step.Edit) + "=\"" + step.Text + "\" ";
                Child<QLineEdit>(dialog, step.Edit)->setText(QString::fromUtf8(step.Text));
            }
            SCOPED_TRACE(trace);
            const auto* result = Child<QLabel>(dialog, "Label6");
            EXPECT_EQ(result->text(), QString::fromUtf8(c.Result));
            // The label must widen with its text: a result such as 846.66669 is longer than the
            // starting 1.0000 and would be cut off at the first width.
            EXPECT_GE(result->width(), result->fontMetrics().horizontalAdvance(result->text()));
            EXPECT_EQ(scaleField.text(), QString()) << "nothing copied before OK";
        }
    }

    TEST_F(CalculatorTest, ResultFollowsEachKeystroke)
    {
        QLineEdit* dpi = Edit("Edit2");
        // With the text selected the first key replaces the 100 instead of adding to it. The edit
        // then holds 4, 40 and 400, which gives 2540 / 4 = 635, 2540 / 40 = 63.5 and 2540 / 400 =
        // 6.35; Backspace goes back to 40.
        dpi->selectAll();
        std::vector<QString> shown;
        for (const char key : std::string("400")) {
            QTest::keyClick(dpi, key);
            shown.push_back(Result());
        }
        QTest::keyClick(dpi, Qt::Key_Backspace);
        shown.push_back(Result());
        EXPECT_EQ(shown,
            (std::vector<QString> { QStringLiteral("635.00000"), QStringLiteral("63.50000"),
                QStringLiteral("6.35000"), QStringLiteral("63.50000") }));
    }

    TEST_F(CalculatorTest, OkRightAfterOpeningCopiesTheInitialText)
    {
        // No edit has changed yet, so OK must hand over the label's starting text and not
        // calculate 25.40000 from the two edits.
        QTest::mouseClick(Child<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        EXPECT_EQ(scaleField.text(), QStringLiteral("1.0000"));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }

    TEST_F(CalculatorTest, OkCopiesTheResultAsDisplayed)
    {
        Edit("Edit1")->setText(QStringLiteral("-100"));
        Edit("Edit2")->setText(QStringLiteral("400"));
        Edit("Edit2")->setText(QStringLiteral("")); // ignored: the result stays
        QTest::mouseClick(Child<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        // The copy is the label's text, sign and five decimals included. The emptied Edit2 does
        // not matter, because OK takes what is displayed and does not read the edits again.
        EXPECT_EQ(scaleField.text(), QStringLiteral("-6.35000"));
        EXPECT_FALSE(dialog.isVisible());
    }

    TEST_F(CalculatorTest, CancelClosesWithoutCopying)
    {
        // Changes the result to 6.35000 first, so that a wrong copy would differ from the marker
        // 0.5.
        Edit("Edit2")->setText(QStringLiteral("400"));
        QTest::mouseClick(Child<QPushButton>(dialog, "Button2"), Qt::LeftButton);
        EXPECT_EQ(scaleField.text(), QStringLiteral("0.5"));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }

    TEST_F(CalculatorTest, NeitherEnterNorEscapeClosesIt)
    {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // If a key did press OK, the field would turn from 0.5 into 6.35000, which the check after
        // the loop would see.
        Edit("Edit2")->setText(QStringLiteral("400"));
        // The buttons are in the list because a focused push button in a QDialog normally becomes
        // the default one, which Enter clicks.
        for (const char* focus : { "Edit1", "Edit2", "Button1", "Button2" }) {
            auto* widget = Child<QWidget>(dialog, focus);
            widget->setFocus();
            for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) {
                SCOPED_TRACE(testing::Message() << focus << " key 0x" << std::hex << key);
                // The key goes to the focused widget and then straight to the dialog, since
                // QDialog itself handles Enter and Escape. An edit or button that swallowed the
                // key would otherwise hide what the dialog does with it.
                QTest::keyClick(widget, key);
                QTest::keyClick(&dialog, key);
                EXPECT_TRUE(dialog.isVisible());
            }
        }
        EXPECT_EQ(scaleField.text(), QStringLiteral("0.5"));
        // The close box still closes it, copying nothing.
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(scaleField.text(), QStringLiteral("0.5"));
    }

    // ---- The settings dialog -------------------------------------------------------------------

    class SettingsDialogTest : public testing::Test {
    protected:
        // The separator edits are named Edit1 to Edit5 in the order of their places in the line,
        // so the tests address them by number, counted from 1.
        QLineEdit* Edit(int i) const
        {
            return Child<QLineEdit>(dialog, QStringLiteral("Edit%1").arg(i));
        }
        // The sample line that joins the five separators with the numbers 100, 100, 200 and 200.
        QString Preview() const { return Child<QLabel>(dialog, "Label17")->text(); }

        QWidget mainWindow;
        TForm2 dialog { mainWindow };
    };

    TEST_F(SettingsDialogTest, IsLaidOutAsDesigned)
    {
        ExpectFixedDialog(dialog, QStringLiteral("設定"), { 392, 260 });
        // The dialog is a member of the fixture, which does not show it; tests that need it on
        // screen call show themselves.
        EXPECT_FALSE(dialog.isVisible()) << "made hidden";

        const auto* pages = ExpectPlaced<QTabWidget>(dialog, "PageControl1", { 4, 4, 385, 225 });
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->count(), 3);
        EXPECT_EQ(pages->tabText(0), QStringLiteral("環境設定"));
        EXPECT_EQ(pages->tabText(1), QStringLiteral("座標ﾌｧｲﾙ設定"));
        EXPECT_EQ(pages->tabText(2), QStringLiteral("DXFﾌｧｲﾙ設定"));
        EXPECT_EQ(pages->currentIndex(), 0);

        struct Box {
            const char* Name;
            int Page;
            QString Title;
            QRect Place;
        };
        // Geometry in Qt is relative to the parent widget, so the place of a box means little
        // without the page it sits on; the parent is checked along with it.
        for (const Box& b :
            { Box { "GroupBox4", 0, QStringLiteral(" 変換方法 "), { 4, 4, 137, 189 } },
                Box { "GroupBox5", 0, QStringLiteral(" スキャナ比率 "), { 148, 4, 225, 189 } },
                Box { "GroupBox1", 1, QStringLiteral(" 仕切文字 "), { 4, 4, 369, 97 } },
                Box { "GroupBox2", 2, QStringLiteral("DXFﾌｧｲﾙHEADER部の内容"),
                    { 4, 4, 369, 189 } } }) {
            SCOPED_TRACE(b.Name);
            const auto* box = ExpectPlaced<QGroupBox>(dialog, b.Name, b.Place);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->title(), b.Title);
            EXPECT_EQ(box->parentWidget(), pages->widget(b.Page));
        }

        // The loop above has ended the test if this box is missing, so the pointer can be
        // dereferenced here. The labels are then looked up inside the box, not in the whole
        // dialog.
        const auto& box1 = *Child<QGroupBox>(dialog, "GroupBox1");
        ExpectLabel(box1, "Label16", { 8, 20 }, QStringLiteral("現在の設定　："));
        ExpectLabel(box1, "Label17", { 96, 20 }, QStringLiteral("100 100 200 200"));
        ExpectLabel(box1, "Label1", { 44, 40 }, QStringLiteral("座標 X1"));
        ExpectLabel(box1, "Label3", { 124, 40 }, QStringLiteral("座標 Y1"));
        ExpectLabel(box1, "Label2", { 202, 40 }, QStringLiteral("座標 X2"));
        ExpectLabel(box1, "Label4", { 282, 40 }, QStringLiteral("座標 Y2"));
        ExpectLabel(box1, "Label6", { 8, 60 }, QStringLiteral("※各仕切文字を入れて下さい。"));
        ExpectLabel(box1, "Label7", { 8, 76 },
            QStringLiteral("　先頭・末尾は半角で10文字、その他は半角で３文字までです。"));

        struct Separator {
            int Left;
            int MaxLength;
            QString Text;
        };
        // The edits stand 80 pixels apart and take 10 characters at the two ends of the line and 3
        // between the numbers. Only the first starts empty, so the sample numbers are kept apart
        // by spaces from the start.
        const std::vector<Separator> separators { { 8, 10, QString() },
            { 88, 3, QStringLiteral(" ") }, { 168, 3, QStringLiteral(" ") },
            { 248, 3, QStringLiteral(" ") }, { 328, 10, QStringLiteral(" ") } };
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            QLineEdit* edit = Edit(i);
            // The names count from 1 and the vector from 0.
            const Separator& s = separators[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(edit->parentWidget(), &box1);
            EXPECT_EQ(edit->geometry(), QRect(s.Left, 36, 30, 20));
            EXPECT_EQ(edit->maxLength(), s.MaxLength);
            EXPECT_EQ(edit->text(), s.Text);
            EXPECT_FALSE(InputMethodEnabled(*edit));
            // The second edit has a font of its own, and either of two families is accepted for
            // it; the other four must use the font of the windows.
            if (i == 2) {
                EXPECT_TRUE(edit->font().family() == QStringLiteral("ＭＳ Ｐゴシック")
                    || edit->font().family() == QStringLiteral("IPAPGothic"))
                    << edit->font().family().toStdString();
                EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
            } else {
                EXPECT_EQ(edit->font().family(), WindowFont().family());
            }
        }

        const auto* memo = ExpectPlaced<QPlainTextEdit>(dialog, "Memo1", { 12, 40, 345, 137 });
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->parentWidget(), Child<QGroupBox>(dialog, "GroupBox2"));
        // The scroll bar must be there even while the text is empty, as it is here.
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_TRUE(memo->toPlainText().isEmpty());

        ExpectPlaced<QPushButton>(dialog, "Button1", { 256, 235, 61, 21 });
        ExpectPlaced<QPushButton>(dialog, "Button2", { 324, 235, 61, 21 });
        EXPECT_EQ(Child<QPushButton>(dialog, "Button1")->text(), QStringLiteral("OK"));
        EXPECT_EQ(Child<QPushButton>(dialog, "Button2")->text(), QStringLiteral("Cancel"));
    }

    TEST_F(SettingsDialogTest, SeparatorEditsKeepTheInputMethodOffWhenFocused)
    {
        // A plain edit serves as the control: if the query said "off" for it too, the checks below
        // would pass without proving anything.
        QLineEdit ordinary;
        ASSERT_TRUE(InputMethodEnabled(ordinary)) << "the check can see an enabled one";
        dialog.show();
        // The separators are on the second page, and an edit on a hidden page cannot take the
        // focus, so the page is turned before the loop.
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        for (int i = 1; i <= 5; ++i) {
            Edit(i)->setFocus();
            // The query is meant for the state with focus, which is when an input method asks; if
            // the focus did not arrive, the next check would only repeat the layout test.
            ASSERT_EQ(QApplication::focusWidget(), Edit(i));
            EXPECT_FALSE(InputMethodEnabled(*Edit(i))) << i;
        }
    }

    TEST_F(SettingsDialogTest, PreviewJoinsTheSeparatorsAroundTheSampleNumbers)
    {
        struct Case {
            std::vector<std::pair<int, QString>> Texts;
            QString Preview;
        };
        // A case sets just the edits it names, and the others keep their starting texts. The first
        // therefore gives "100,100 200 200 ", where the trailing space comes from the untouched
        // Edit5. The second empties all five, so the numbers run together.
        const std::vector<Case> cases {
            { { { 2, QStringLiteral(",") } }, QStringLiteral("100,100 200 200 ") },
            { { { 1, {} }, { 2, {} }, { 3, {} }, { 4, {} }, { 5, {} } },
                QStringLiteral("100100200200") },
            { { { 1, QStringLiteral("LINE ") }, { 3, QStringLiteral("\t") },
                  { 5, QStringLiteral(";") } },
                QStringLiteral("LINE 100 100\t200 200;") },
            // Each edit feeds its own place.
            { { { 1, QStringLiteral("a") }, { 2, QStringLiteral("b") }, { 3, QStringLiteral("c") },
                  { 4, QStringLiteral("d") }, { 5, QStringLiteral("e") } },
                QStringLiteral("a100b100c200d200e") },
        };
        for (const Case& c : cases) {
            // A new dialog for each case, so that no separator set by an earlier case remains in
            // the preview.
            TForm2 fresh(mainWindow);
            for (const auto& [i, text] : c.Texts)
                Child<QLineEdit>(fresh, QStringLiteral("Edit%1").arg(i))->setText(text);
            const auto* preview = Child<QLabel>(fresh, "Label17");
            EXPECT_EQ(preview->text(), c.Preview);
            // A longer preview must widen its label, or the end of the line would be cut off.
            EXPECT_GE(preview->width(), preview->fontMetrics().horizontalAdvance(c.Preview));
        }
    }

    TEST_F(SettingsDialogTest, TypingIsCutAtTheMaximumLength)
    {
        dialog.show();
        for (const auto& [i, typed, kept] :
            { std::tuple { 2, "::::", ":::" }, std::tuple { 1, "ABCDEFGHIJKL", "ABCDEFGHIJ" },
                std::tuple { 5, "0123456789xy", "0123456789" } }) {
            QLineEdit* edit = Edit(i);
            // Edit2 and Edit5 start with a space, which counts towards the maximum length: without
            // clearing, Edit2 would have room for two of the colons instead of three.
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(typed));
            EXPECT_EQ(edit->text(), QString::fromLatin1(kept)) << i;
        }
        // The preview must be built from the shortened texts. Edit3 and Edit4 were not touched, so
        // their single spaces still stand around the first 200.
        EXPECT_EQ(Preview(), QStringLiteral("ABCDEFGHIJ100:::100 200 200") + "0123456789");
    }

    TEST_F(SettingsDialogTest, OkAndCancelJustClose)
    {
        for (const char* button : { "Button1", "Button2" }) {
            // The click of the first round hides the dialog, so it has to be shown again before
            // the second button can be tried.
            dialog.show();
            Edit(2)->setText(QStringLiteral(","));
            QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
            EXPECT_FALSE(dialog.isVisible()) << button;
            // Cancel does not put the old separator back: both buttons leave the edits alone, and
            // the dialog object lives on with its texts after it is hidden.
            EXPECT_EQ(Edit(2)->text(), QStringLiteral(",")) << "the dialog keeps what it holds";
        }
    }

    // ---- The version dialog --------------------------------------------------------------------

    TEST(VersionDialog, IsLaidOutAsDesignedAndOkCloses)
    {
        QWidget mainWindow;
        TForm3 dialog(mainWindow);
        ExpectFixedDialog(dialog, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), { 253, 190 });
        EXPECT_EQ(dialog.parentWidget(), &mainWindow);

        // The pictures are compared pixel by pixel with the images in the program's resources, so
        // a scaled or exchanged picture fails even when its label has the right place.
        for (const ArtPlace& p : { ArtPlace { "Image2", { 43, 16, 160, 24 }, ":/art/title.png" },
                 ArtPlace { "Image1", { 187, 48, 32, 32 }, ":/art/program.png" } }) {
            SCOPED_TRACE(p.Name);
            const auto* image = ExpectPlaced<QLabel>(dialog, p.Name, p.Place);
            ASSERT_NE(image, nullptr);
            const QImage art(QString::fromLatin1(p.Art));
            // Without this check a missing resource could pass unnoticed: two null images compare
            // as equal.
            ASSERT_FALSE(art.isNull());
            // A pixmap holds premultiplied pixels; compare in that form.
            EXPECT_EQ(
                image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                art.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            EXPECT_FALSE(image->autoFillBackground()) << "transparent";
        }
        ExpectLabel(dialog, "Label1", { 78, 60 }, QStringLiteral("Tamlow edition."));
        auto* ok = ExpectPlaced<QPushButton>(dialog, "Button1", { 97, 160, 61, 22 });
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));

        // The dialog must be visible before the click, or the check after it would hold even if OK
        // did nothing.
        dialog.show();
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }

    // ---- Placement -----------------------------------------------------------------------------

    // Client geometries of the main window: ordinary places, one at the screen's corner, off
    // the screen, and main windows narrower and lower than every dialog (odd and even negative
    // differences, where truncation toward zero and rounding down part).
    const std::vector<QRect> MainWindows {
        { 100, 50, 400, 300 },
        { 0, 0, 500, 400 },
        { 203, 118, 417, 313 },
        { -150, -40, 600, 450 },
        { 300, 200, 150, 80 },
        { 300, 200, 151, 81 },
        { 50, 60, 201, 97 },
    };

    using MakeDialog = std::function<std::unique_ptr<QDialog>(QWidget& mainWindow)>;

    // Builds the dialog over a main window already on screen and checks its place twice: as
    // constructed, and again after showing. The client size is passed in so that the thickness of
    // the frame can be worked out from the outer size.
    void ExpectCentredOver(const MakeDialog& make, QSize client)
    {
        for (const QRect& mainClient : MainWindows) {
            SCOPED_TRACE(testing::PrintToString(mainClient));
            QWidget mainWindow;
            // An ASSERT in a helper leaves the helper and not the calling test, so the remaining
            // main windows are skipped after such a failure.
            ASSERT_TRUE(ShownAt(mainWindow, mainClient));
            // Declared after the main window and so destroyed before it. In the other order the
            // main window would delete its child dialog, and the pointer would delete it a second
            // time.
            const std::unique_ptr<QDialog> dialog = make(mainWindow);

            // The rule works on outer rectangles, frames included, so both are taken with
            // frameGeometry and not with geometry.
            const QRect main = mainWindow.frameGeometry();
            const QRect own = dialog->frameGeometry();
            // Outer sizes: the dialog's frame is already known when it is placed. On Windows a
            // dialog's frame is not the plain window's, so only its being there is checked.
#ifdef Q_OS_WIN
            ASSERT_NE(own.size(), client);
#else
            // Outer minus client size is the frame, which must be the same on both windows. A
            // dialog placed before its frame was known would show a difference of zero here and
            // stand off centre.
            ASSERT_EQ(own.size() - client, main.size() - mainClient.size());
#endif
            // For the settings dialog over the 400 x 300 window at 100, 50 the frames cancel out,
            // and the client area lands at 100 + (400 - 392) / 2 = 104 and 50 + (300 - 260) / 2 =
            // 70.
            const WindowPlace place = CentredOver(
                { main.x(), main.y(), main.width(), main.height() }, own.width(), own.height());
            const QPoint expected(place.Left, place.Top);
            EXPECT_EQ(own.topLeft(), expected);
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            // The offscreen platform pushes a window whose frame would start left of or above
            // the screen back by its frame width when it is shown; a real desktop does not.
            if (expected.x() >= 0 && expected.y() >= 0) {
                // Showing must not move the dialog or change its outer size. Some combinations do
                // not get here: the settings dialog over the 201 x 97 window at 50, 60 aims at a
                // client left edge of 50 - 95 = -45.
                EXPECT_EQ(dialog->frameGeometry(), QRect(expected, own.size()))
                    << "still there when shown";
            }
        }
    }

    TEST(DialogPlace, CalculatorStandsCentredOverTheMainWindow)
    {
        // The field is captured by reference and outlives the dialogs, which are made and
        // destroyed one after the other inside the helper.
        QLineEdit scaleField;
        ExpectCentredOver([&](QWidget& main) { return std::make_unique<TForm5>(main, scaleField); },
            { 244, 199 });
    }

    TEST(DialogPlace, VersionDialogStandsCentredOverTheMainWindow)
    {
        // At 253 x 190 the width is odd and the height even, so rounding shows on the other axis
        // than with the calculator. Over the 201 x 97 window at 50, 60 the client top is 60 + (97
        // - 190) / 2 = 14, with -46.5 cut to -46.
        ExpectCentredOver(
            [](QWidget& main) { return std::make_unique<TForm3>(main); }, { 253, 190 });
    }

    TEST(DialogPlace, SettingsDialogStandsCentredOverTheMainWindow)
    {
        // The largest of the four dialogs: it is wider than three of the main windows. Over the
        // one of 150 x 80 at 300, 200 its client area starts at 300 - 121 = 179 and 200 - 90 =
        // 110.
        ExpectCentredOver(
            [](QWidget& main) { return std::make_unique<TForm2>(main); }, { 392, 260 });
    }

    TEST(DialogPlace, ReadingOptionsStandCentredOverTheMainWindow)
    {
        ExpectCentredOver(
            [](QWidget& main) {
                // Default options are enough, since just the size and the place are checked. Over
                // the 151 x 81 window at 300, 200 both differences are odd: -177 / 2 is cut to -88
                // and -157 / 2 to -78, which gives 212 and 122.
                return std::make_unique<ReadingOptionsDialog>(main, ReadingOptions {});
            },
            { 328, 238 });
    }

    // The rule written out for two main windows, so a wrong formula that is applied alike to
    // both sides of the comparison above still shows.
    TEST(DialogPlace, KnownPlacesOfTheCalculator)
    {
        struct Case {
            QRect MainClient;
            QPoint DialogClient;
        };
        // With equal frames on both windows the frame cancels out of the differences, so the
        // client areas follow the rule too: 100 + (400 - 244) / 2 = 178, 50 + (300 - 199) / 2 = 100
        // (50.5 truncated); 300 + (150 - 244) / 2 = 253 (-47), 200 + (80 - 199) / 2 = 141 (-59.5
        // truncated toward zero to -59, not -60).
        for (const Case& c : { Case { { 100, 50, 400, 300 }, { 178, 100 } },
                 Case { { 300, 200, 150, 80 }, { 253, 141 } } }) {
            QWidget mainWindow;
            ASSERT_TRUE(ShownAt(mainWindow, c.MainClient));
            QLineEdit scaleField;
            TForm5 dialog(mainWindow, scaleField);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            // Compares client corners with fixed numbers and does not call CentredOver, so a
            // mistake inside that function cannot cancel itself out here.
            EXPECT_EQ(dialog.geometry().topLeft(), c.DialogClient);
        }
    }

} // namespace
} // namespace rastrel::shell::test
