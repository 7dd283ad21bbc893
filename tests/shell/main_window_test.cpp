// The main window driven as a user would, with the prompts answered by the test and the settings
// in a temporary INI file: its layout, the open and save commands with their refusals and
// questions, leaving the scale field, the general error handler, closing, the stored position and
// dropped files. Also the window's rules that need no widget.
#include "controls.h"
#include "tform1.h"

#include "answering_prompts.h"
#include "main_window_rules.h"
#include "qt_host.h"
#include "tform3.h"
#include "tform4.h"
#include "tform5.h"
#include "widget_checks.h"

#include "common/error.h"
#include "common/host.h"
#include "common/utf8_path.h"
#include "export/file_output.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace rastrel::shell::test {
namespace {

    using rastrel::test::BitmapBuilder;
    using rastrel::test::ReadText;
    using rastrel::test::TempFolder;
    namespace fs = std::filesystem;

    // Test literals are UTF-8 byte strings, and many hold Japanese. Decoding them here, not
    // through a Latin-1 constructor, lets them be compared with the window's texts character by
    // character.
    QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

    // A 1-bit picture, white with black lines across, down and on the diagonal, so every pass of
    // the trace finds something.
    std::vector<std::uint8_t> LineDrawing(int width, int height, int spacing)
    {
        // The lines start off the picture's edge: with 32 by 24 pixels and a spacing of 8, rows 2,
        // 10 and 18 run from x 1 to 30, columns 3, 11, 19 and 27 run from y 1 to 22, and the
        // diagonal stops after 24 pixels at the shorter side. A smaller spacing gives more
        // segments and so a longer trace.
        BitmapBuilder builder(width, height, 1);
        builder.Palette({ White, Black });
        for (int y = 2; y < height; y += spacing)
            for (int x = 1; x < width - 1; ++x)
                builder.Pixel(x, y, 1);
        for (int x = 3; x < width; x += spacing)
            for (int y = 1; y < height - 1; ++y)
                builder.Pixel(x, y, 1);
        for (int i = 0; i < width && i < height; ++i)
            builder.Pixel(i, i, 1);
        return builder.Build();
    }

    // No pixel is set, so the picture opens successfully and still yields no segments. That makes
    // it the way to reach a drawing that is ready to save but has an empty list.
    std::vector<std::uint8_t> BlankPicture()
    {
        BitmapBuilder builder(16, 16, 1);
        builder.Palette({ White, Black });
        return builder.Build();
    }

    // What the core finds in a file, without any window.
    std::int32_t SegmentsIn(const fs::path& file, int passCount)
    {
        // A drawing of its own keeps the expected count independent of the window under test. The
        // check is an EXPECT because a function that returns a value cannot use ASSERT, so after a
        // failed conversion the count is still returned. The pass count must equal the one the
        // window uses, or the two numbers differ.
        Drawing drawing;
        drawing.PassCount = passCount;
        SilentHost host;
        EXPECT_EQ(drawing.ScanData(file, host), ConversionResult::Completed);
        return drawing.List.SegmentCount();
    }

    // Makes two spellings of one folder comparable: links are resolved and a closing slash is
    // dropped, so a stored "x/" equals "x". Qt returns an empty text for a folder that does not
    // exist.
    QString Canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

    // Where the open and save dialogs are expected to start while no usable folder is remembered.
    // Qt needs the application object to exist before this is called.
    QString ProgramFolder() { return Canonical(QCoreApplication::applicationDirPath()); }

    // Gives each test a temporary folder, an INI file path inside it and prompts that answer from
    // queues. The window is not built by the constructor, so that a test can first write settings
    // with Store; Make or Shown then builds the window, which reads them while being constructed.
    // Commands run through their actions, and the test afterwards inspects the recorded prompts,
    // the controls and the drawing.
    class MainWindowTest : public testing::Test {
    protected:
        // The path is formed from folder, so folder has to stay declared before iniPath: members
        // are initialised in the order of their declaration, not of this list.
        MainWindowTest()
            : iniPath(FromPath(folder / "settings.ini"))
            , startFolder(QDir::currentPath())
        {
        }

        // Opening and saving change the current folder of the whole process. It is put back here,
        // before the temporary folder member is destroyed, because Windows does not remove a
        // folder that is current and the next test would start in the wrong place.
        ~MainWindowTest() override
        {
            form.reset();
            QDir::setCurrent(startFolder);
        }

        // The "System" values to start with, each as text.
        void Store(const std::vector<std::pair<const char*, QString>>& values)
        {
            // Values under other names stay in the file, so repeated calls add up within a test.
            // The sync puts the text on disk before a window is built from it; calling this after
            // Make would be too late for the values read during construction.
            QSettings writer(iniPath, QSettings::IniFormat);
            for (const auto& [name, text] : values)
                writer.setValue(QStringLiteral("System/") + QLatin1String(name), text);
            writer.sync();
        }

        // Reads through a fresh settings object, which shows what was really handed to the file. A
        // name that is absent gives an empty text, and the closing test uses that to prove that
        // nothing was written.
        QString Stored(const char* name)
        {
            QSettings reader(iniPath, QSettings::IniFormat);
            return reader.value(QStringLiteral("System/") + QLatin1String(name)).toString();
        }

        // The settings object is replaced before the window is. A test that wants a second window
        // therefore resets form first; otherwise the old window would for a moment outlive the
        // settings it was given.
        TForm1& Make()
        {
            store = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
            form = std::make_unique<TForm1>(*store, prompts);
            return *form;
        }

        // Uses the window again if there is one, so a loop can call it for each case, and after
        // form.reset() it builds a new one from the current settings. Waiting for activation
        // matters because the application has a focus widget only while one of its windows is
        // active, and many tests compare that widget.
        TForm1& Shown()
        {
            TForm1& window = form ? *form : Make();
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
            return window;
        }

        // The qualified name is needed: inside the class a plain Child finds this member and hides
        // the free function of the same name.
        template <class T> T* Child(const char* name) const
        {
            return shell::test::Child<T>(*form, name);
        }

        // Runs the command directly, with no menu opened and no button clicked. The focus
        // therefore does not move on the way in, and any change of focus a test sees comes from
        // the command itself.
        void Trigger(const char* action) { Child<QAction>(action)->trigger(); }

        // The open command answered with `file`.
        void Open(const fs::path& file)
        {
            // The answer must be queued before the command starts, because trigger returns only
            // after the slot has finished, and the dialog is asked for inside it.
            prompts.OpenAnswers.push_back(FromPath(file));
            Trigger("F1");
        }

        // The folder the next open dialog starts in (the dialog is cancelled).
        QString NextOpenFolder()
        {
            // An empty optional stands for Cancel, so asking for the folder opens no file and
            // leaves the label and the data as they were.
            prompts.OpenAnswers.push_back(std::nullopt);
            Trigger("F1");
            return prompts.LastOpen ? Canonical(prompts.LastOpen->Folder) : QString();
        }

        // The request of the next save dialog (cancelled); empty when the command stopped before.
        std::optional<SaveRequest> NextSaveRequest()
        {
            // Cleared first so that a request left from an earlier save cannot be taken for this
            // one. If the command stops at the scale or for lack of data, the result stays empty.
            prompts.LastSave.reset();
            prompts.SaveAnswers.push_back(std::nullopt);
            Trigger("F2_1");
            return prompts.LastSave;
        }

        // Plays a user who picks this path in the save dialog. The path is given as typed, so its
        // extension may differ from the selected type, and the program's own rules decide which
        // file is written.
        void Save(const fs::path& chosen)
        {
            prompts.SaveAnswers.push_back(FromPath(chosen));
            Trigger("F2_1");
        }

        QString Label1() const { return Child<QLabel>("Label1")->text(); }

        // The state after work has ended, whether by success, error or Cancel: the window takes
        // input again, the host is not busy and no progress window is left among the children. A
        // path that skipped the clean-up would fail one of the three.
        void ExpectIdle() const
        {
            EXPECT_TRUE(form->isEnabled());
            EXPECT_FALSE(form->Host().Busy());
            EXPECT_TRUE(form->findChildren<TForm4*>().isEmpty());
        }

        // The order of these members matters. They are destroyed from the last to the first, so
        // the window goes before the settings and the prompts it was given by reference, and the
        // folder holding the INI file goes last.
        TempFolder folder;
        QString iniPath;
        QString startFolder;
        AnsweringPrompts prompts;
        std::unique_ptr<QSettings> store;
        std::unique_ptr<TForm1> form;
    };

    // ---- Layout ----

    TEST_F(MainWindowTest, WindowHasItsCaptionFixedSizeAndFrame)
    {
        TForm1& window = Shown();
        EXPECT_EQ(window.windowTitle(), Q("Rastrel Tamlow"));
        EXPECT_FALSE(window.windowIcon().isNull());
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";

        // The client area below the menu bar: the panel above the status bar.
        const int menuHeight = window.menuBar()->height();
        EXPECT_GT(menuHeight, 0);
        // The 230 pixels are the panel's 211 and the status bar's 19. The menu bar's height
        // depends on style and font, so it is measured and added instead of being written down as
        // a number.
        EXPECT_EQ(window.size(), QSize(383, menuHeight + 230));
        EXPECT_EQ(window.centralWidget()->geometry(), QRect(0, menuHeight, 383, 211));
        EXPECT_EQ(window.statusBar()->geometry(), QRect(0, menuHeight + 211, 383, 19));
        EXPECT_FALSE(window.statusBar()->isSizeGripEnabled());
        EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
        const auto* panel = Child<QFrame>("Panel1");
        EXPECT_EQ(panel->frameShape(), QFrame::Panel);
        EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(Child<QLineEdit>("Edit1")->font().pixelSize(), 12);
    }

    TEST_F(MainWindowTest, ControlsStandWhereDesignedWithTheirTexts)
    {
        Make();
        struct Control {
            const char* Name;
            QRect Place; // an empty size: only the position is designed (the label fits its text)
            const char* Text;
            const char* Tip;
        };
        // A null Text marks a control without a text to compare; if that control is a label, it
        // must carry a picture instead. A null Tip is checked too and means that the tool tip has
        // to be empty.
        const Control controls[] = {
            { "Image1", { 8, 8, 48, 48 }, nullptr, "ファイルを開きます" },
            { "Image3", { 24, 60, 16, 16 }, nullptr, nullptr },
            { "Image4", { 8, 80, 48, 48 }, nullptr, "倍率を計算します" },
            { "Image5", { 24, 132, 16, 16 }, nullptr, nullptr },
            { "Image2", { 8, 152, 48, 48 }, nullptr, "データを保存します" },
            { "Button2", { 68, 16, 81, 25 }, "ﾌｧｲﾙを開く", nullptr },
            { "Label11", { 68, 84, 0, 0 }, "倍率", nullptr },
            { "Edit1", { 68, 100, 61, 20 }, "1.0000", nullptr },
            { "Button3", { 136, 100, 45, 21 }, "計算", nullptr },
            { "Button5", { 68, 164, 81, 25 }, "ﾃﾞｰﾀの保存", nullptr },
            { "Image7", { 200, 92, 48, 48 }, nullptr, "親方" },
            { "Image8", { 244, 64, 128, 48 }, nullptr, nullptr },
            { "Label1", { 256, 68, 109, 41 }, "バナナの束が多いほど部下は頑張りますよ。", nullptr },
            { "Label2", { 204, 156, 0, 0 }, "バナナの束の数", PassCountTip },
            { "Edit2", { 212, 172, 53, 20 }, "3", PassCountTip },
            { "UpDown1", { 265, 172, 12, 20 }, nullptr, PassCountTip },
        };
        for (const Control& c : controls) {
            SCOPED_TRACE(c.Name);
            auto* widget = Child<QWidget>(c.Name);
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->parentWidget()->objectName(), QStringLiteral("Panel1"));
            // A rectangle of size 0 by 0 counts as empty, so for Label11 and Label2 only the
            // corner is compared. Their real size follows the font and would differ between
            // machines.
            if (c.Place.isEmpty())
                EXPECT_EQ(widget->pos(), c.Place.topLeft());
            else
                EXPECT_EQ(widget->geometry(), c.Place);
            if (c.Text != nullptr) {
                // The order of the casts matters for new rows: whatever has a text and is neither
                // a label nor a push button is taken to be a line edit, and that last cast is used
                // without a null test. UpDown1 therefore has to keep its null text.
                if (auto* label = qobject_cast<QLabel*>(widget))
                    EXPECT_EQ(label->text(), Q(c.Text));
                else if (auto* button = qobject_cast<QPushButton*>(widget))
                    EXPECT_EQ(button->text(), Q(c.Text));
                else
                    EXPECT_EQ(qobject_cast<QLineEdit*>(widget)->text(), Q(c.Text));
            }
            if (auto* picture = qobject_cast<QLabel*>(widget); picture && c.Text == nullptr) {
                EXPECT_FALSE(picture->pixmap().isNull());
            }
            EXPECT_EQ(widget->toolTip(), c.Tip ? Q(c.Tip) : QString());
        }
        EXPECT_TRUE(Child<QLabel>("Label1")->wordWrap());
        EXPECT_TRUE(Child<QLineEdit>("Edit2")->isReadOnly());
        EXPECT_EQ(Child<QLineEdit>("Edit2")->maxLength(), 2);
        // The value of 3 agrees with the text "3" of Edit2 in the table above, and the largest
        // value, 16, just fits the field's limit of two characters.
        auto* upDown = Child<UpDown>("UpDown1");
        EXPECT_EQ(upDown->minimum(), 0);
        EXPECT_EQ(upDown->maximum(), 16);
        EXPECT_EQ(upDown->value(), 3);
    }

    TEST_F(MainWindowTest, MenusCarryTheirTextsAndMnemonics)
    {
        Make();
        // Separators become "-" in the list, so one comparison covers the texts, their order, the
        // mnemonic marks and the places of the separators.
        auto texts = [](const QList<QAction*>& actions) {
            QStringList list;
            for (const QAction* action : actions)
                list << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return list;
        };
        EXPECT_EQ(texts(form->menuBar()->actions()), QStringList({ Q("ﾌｧｲﾙ(&F)"), Q("ﾍﾙﾌﾟ(&H)") }));
        EXPECT_EQ(texts(Child<QMenu>("F")->actions()),
            QStringList({ Q("開く(&O)..."), Q("倍率(&R)..."), Q("保存(&S)..."), Q("結果を見る(&V)"),
                Q("-"), Q("読み取りの設定(&R)..."), Q("-"), Q("終了(&X)") }));
        EXPECT_EQ(
            texts(Child<QMenu>("Help1")->actions()), QStringList({ Q("ﾊﾞｰｼﾞｮﾝ情報(&A)...") }));
    }

    TEST_F(MainWindowTest, TabGoesThroughTheControlsInTheirOrderAndStartsInTheScaleField)
    {
        TForm1& window = Shown();
        EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>("Edit1"));
        QStringList order;
        QWidget* edit1 = Child<QWidget>("Edit1");
        QWidget* widget = edit1;
        // The focus chain is a ring that also holds widgets Tab does not stop at, so those without
        // a Tab policy, hidden or disabled are passed over. The walk ends when it is back at
        // Edit1; the limit of 20 names ends it if the chain keeps yielding stops without returning
        // there.
        do {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&window)
                && widget->isEnabled())
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != edit1 && order.size() < 20);
        EXPECT_EQ(
            order, QStringList({ "Edit1", "Button3", "Button5", "Edit2", "UpDown1", "Button2" }));

        // And the Tab key really walks that way.
        QStringList walked { QApplication::focusWidget()->objectName() };
        // There are six stops, so six presses lead through the other five and back to Edit1,
        // giving seven names with the start included. The first press leaves the scale field,
        // which is accepted because its text "1.0000" is a number.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(walked,
            QStringList({ "Edit1", "Button3", "Button5", "Edit2", "UpDown1", "Button2", "Edit1" }));
    }

    TEST_F(MainWindowTest, PassCountStepsFromZeroToSixteenAndItsFieldTakesNoTyping)
    {
        Shown();
        auto* upDown = Child<UpDown>("UpDown1");
        auto* edit2 = Child<QLineEdit>("Edit2");
        // The up-down is 12 by 20 pixels, so y 4 lies in its upper half and y 15 in its lower
        // half, both in the middle across.
        const QPoint up(6, 4);
        const QPoint down(6, 15);
        // From 3, the first 13 clicks reach 16 and the other 7 must change nothing. On the way
        // down 16 clicks reach 0 and 4 are left over. A control that wrapped around would end at
        // another value.
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(upDown, Qt::LeftButton, {}, up);
        EXPECT_EQ(upDown->value(), 16) << "no wrap-around at the top";
        EXPECT_EQ(edit2->text(), QStringLiteral("16"));
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(upDown, Qt::LeftButton, {}, down);
        EXPECT_EQ(upDown->value(), 0) << "no wrap-around at the bottom";
        EXPECT_EQ(edit2->text(), QStringLiteral("0"));

        edit2->setFocus();
        // The field is read-only, so the digits are dropped and the text stays "0". The arrow keys
        // still work there: two presses of Up give 2, and one Down in the up-down itself then
        // gives 1.
        QTest::keyClicks(edit2, QStringLiteral("75"));
        EXPECT_EQ(edit2->text(), QStringLiteral("0"));
        QTest::keyClick(edit2, Qt::Key_Up);
        QTest::keyClick(edit2, Qt::Key_Up);
        EXPECT_EQ(upDown->value(), 2) << "the arrow keys in the field step the up-down";
        EXPECT_EQ(edit2->text(), QStringLiteral("2"));
        upDown->setFocus();
        QTest::keyClick(upDown, Qt::Key_Down);
        EXPECT_EQ(edit2->text(), QStringLiteral("1"));
    }

    // ---- Leaving the scale field ----

    TEST_F(MainWindowTest, LeavingTheScaleFieldReformatsANumberAndRefusesAnythingElse)
    {
        struct Case {
            const char* Typed;
            const char* After;
            bool Refused;
        };
        // Accepted input comes back with five decimals and without surrounding spaces, so " 3.5 "
        // becomes "3.50000". Refused input stays exactly as typed, so the user can correct it. The
        // design text "1.0000" has only four decimals, which lets other tests see whether the
        // field has been left.
        for (const Case& c : { Case { "2.54", "2.54000", false }, Case { "0.1", "0.10000", false },
                 Case { "1", "1.00000", false }, Case { " 3.5 ", "3.50000", false },
                 Case { "abc", "abc", true }, Case { "", "", true } }) {
            SCOPED_TRACE(c.Typed);
            prompts.Calls.clear();
            Shown();
            auto* edit1 = Child<QLineEdit>("Edit1");
            // The same window serves all the cases, and an accepted one leaves the focus on
            // Button3. The focus has to return to the field before the next Tab can count as
            // leaving it.
            edit1->setFocus();
            edit1->setText(Q(c.Typed));
            QTest::keyClick(edit1, Qt::Key_Tab);
            EXPECT_EQ(edit1->text(), Q(c.After));
            if (c.Refused) {
                EXPECT_EQ(prompts.Texts(), QStringList({ Q("数値が無効です。") }));
                EXPECT_EQ(QApplication::focusWidget(), edit1) << "the focus goes back";
            } else {
                EXPECT_TRUE(prompts.Calls.empty());
                EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>("Button3"));
            }
        }
    }

    TEST_F(MainWindowTest, ARefusedScaleStopsTheClickThatLeftTheField)
    {
        Shown();
        auto* edit1 = Child<QLineEdit>("Edit1");
        edit1->setText(QStringLiteral("abc"));
        // Pressing the button takes the focus from the field, and that starts the check before the
        // click is complete. The save command tests the scale too, so if it ran as well there
        // would be a second message; exactly one shows that it did not.
        QTest::mouseClick(Child<QPushButton>("Button5"), Qt::LeftButton);
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("数値が無効です。") }))
            << "one message, and the save command does not run";
        EXPECT_EQ(QApplication::focusWidget(), edit1);
        EXPECT_EQ(edit1->text(), QStringLiteral("abc"));

        // With a number the same click leaves the field, reformats it and saves (or refuses to).
        prompts.Calls.clear();
        edit1->setText(QStringLiteral("2.54"));
        // Now the focus change passes and the click goes through. The command stops because
        // nothing has been opened, but by then it has already taken the scale into the drawing,
        // which the last line of this test relies on.
        QTest::mouseClick(Child<QPushButton>("Button5"), Qt::LeftButton);
        EXPECT_EQ(edit1->text(), QStringLiteral("2.54000"));
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("保存するデータがありません。") }));
        EXPECT_FLOAT_EQ(form->Data().ScaleFactor, 2.54f);
    }

    TEST_F(MainWindowTest, OpeningAMenuIsNotLeavingTheScaleField)
    {
        TForm1& window = Shown();
        auto* edit1 = Child<QLineEdit>("Edit1");
        struct Case {
            const char* Typed;
            bool ByMouse;
            const char* Menu;
        };
        // Each text would betray a different mistake: "abc" would bring up a message if the field
        // were checked, and "2.5" would turn into "2.50000" if it were reformatted. Both are tried
        // with the keyboard and with the mouse, since the focus leaves the field in different
        // ways.
        for (const Case& c : { Case { "abc", false, "F" }, Case { "2.5", false, "Help1" },
                 Case { "abc", true, "F" }, Case { "2.5", true, "Help1" } }) {
            SCOPED_TRACE(
                testing::Message() << c.Typed << (c.ByMouse ? " mouse " : " Alt ") << c.Menu);
            prompts.Calls.clear();
            edit1->setFocus();
            edit1->setText(Q(c.Typed));
            auto* menu = Child<QMenu>(c.Menu);
            if (c.ByMouse) {
                // The place of an entry in the menu bar depends on style and font, so its
                // rectangle is asked for and the click goes to the centre.
                const QRect item = window.menuBar()->actionGeometry(menu->menuAction());
                QTest::mouseClick(window.menuBar(), Qt::LeftButton, {}, item.center());
            } else {
                // The letters are the mnemonics of the two menus, F for the one named "F" and H
                // for "Help1". A further menu in the table would need its own key here.
                QTest::keyClick(edit1, *c.Menu == 'F' ? Qt::Key_F : Qt::Key_H, Qt::AltModifier);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000))
                << "the menu opens";
            EXPECT_TRUE(prompts.Calls.empty());
            EXPECT_EQ(edit1->text(), Q(c.Typed)) << "no reformat";
            // Escape closes the menu, and then leaves the menu bar, as the user does.
            for (int i = 0; i < 3; ++i) {
                // A first Escape goes to the open menu and a second to the menu bar, if that still
                // holds the focus. The number of presses needed may differ with the way the menu
                // was opened, so a round that finds neither does nothing.
                if (QWidget* popup = QApplication::activePopupWidget())
                    QTest::keyClick(popup, Qt::Key_Escape);
                else if (window.menuBar()->hasFocus())
                    QTest::keyClick(window.menuBar(), Qt::Key_Escape);
            }
            EXPECT_FALSE(menu->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), edit1);
            EXPECT_TRUE(prompts.Calls.empty());
            EXPECT_EQ(edit1->text(), Q(c.Typed));
        }
        // Moving on to another control still checks the field.
        prompts.Calls.clear();
        // The counterpart to the cases above: the same "abc" that a menu left alone is refused as
        // soon as Tab moves on to another control.
        edit1->setText(QStringLiteral("abc"));
        QTest::keyClick(edit1, Qt::Key_Tab);
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("数値が無効です。") }));
    }

    // ---- Save before anything is converted ----

    TEST_F(MainWindowTest, SaveBeforeAnyOpenChecksTheScaleFirstThenTheData)
    {
        struct Case {
            const char* Scale;
            const char* Message;
        };
        // Nothing has been opened in either case, so both checks could object in the second one.
        // That the message there is about the number shows that the scale is tested before the
        // data.
        for (const Case& c : { Case { "1.0000", "保存するデータがありません。" },
                 Case { "abc", "数値が無効です。" } }) {
            SCOPED_TRACE(c.Scale);
            prompts.Calls.clear();
            Shown();
            auto* edit1 = Child<QLineEdit>("Edit1");
            // The focus is moved away before the text is set, so that "abc" is not refused by the
            // check on leaving the field. The message, and the return of the focus to Edit1, then
            // come from the save command.
            Child<QPushButton>("Button2")->setFocus();
            edit1->setText(Q(c.Scale));
            Trigger("F2_1");
            EXPECT_EQ(prompts.Texts(), QStringList({ Q(c.Message) }));
            EXPECT_TRUE(prompts.CallsOf(PromptCall::SaveFile).empty());
            if (Q(c.Message) == Q("数値が無効です。")) {
                EXPECT_EQ(QApplication::focusWidget(), edit1);
            }
        }
    }

    // ---- Open ----

    TEST_F(MainWindowTest, OpenShowsTheCountAndRemembersTheFolder)
    {
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(64, 48, 8));
        // Three passes, because that is the value Edit2 starts with. The count must be above zero,
        // or a label reporting no segments would satisfy the test as well.
        const std::int32_t expected = SegmentsIn(picture, 3);
        ASSERT_GT(expected, 0);
        Shown();

        EXPECT_EQ(NextOpenFolder(), ProgramFolder()) << "no folder stored yet";
        ASSERT_TRUE(prompts.LastOpen);
        QStringList labels;
        for (const FileType& type : prompts.LastOpen->Types)
            labels << type.Label;
        QStringList core;
        for (const FilterEntry& entry : PictureFileFilter().Entries)
            core << QString::fromUtf8(entry.Label);
        // Compared with the core's own filter list and not with written-out texts, so a picture
        // format added to the core needs no change here, but one missing from the dialog is
        // noticed.
        EXPECT_EQ(labels, core);

        Open(picture);
        EXPECT_EQ(Label1(), SegmentCountText(expected));
        // The line before uses the program's own function for the text. This one spells out the
        // wording, so a mistake inside that function cannot pass unseen.
        EXPECT_EQ(Label1(), QString::number(expected) + Q("本のデータがあるよ。"));
        EXPECT_TRUE(form->Data().DataReady);
        EXPECT_TRUE(prompts.Texts().isEmpty());
        ExpectIdle();
        // Disabling the window for the work took the focus from the field; it is the window's
        // focus control again when the window is active once more.
        EXPECT_EQ(form->focusWidget(), Child<QLineEdit>("Edit1"));
        EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), QStringLiteral("1.0000"))
            << "going dead for the work is not leaving the field";
        EXPECT_EQ(NextOpenFolder(), Canonical(FromPath(folder.Path())));
    }

    TEST_F(MainWindowTest, PassCountZeroOpensByTheRegisteredFormats)
    {
        // Has to come before Shown, since the up-down takes its value from the settings when the
        // window is built. The zero then travels from the field to the drawing's pass count when
        // the picture is opened.
        Store({ { "Loop", QStringLiteral("0") } });
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(40, 30, 6));
        Shown();
        EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), QStringLiteral("0"));
        Open(picture);
        EXPECT_EQ(form->Data().PassCount, 0);
        EXPECT_EQ(Label1(), SegmentCountText(SegmentsIn(picture, 0)));
    }

    TEST_F(MainWindowTest, AFailedOpenIsReportedAndLeavesFolderAndLabelButTakesTheData)
    {
        const fs::path good = folder.Write("plan.bmp", LineDrawing(32, 32, 8));
        // The folder exists and only the file in it does not. If the command remembered the folder
        // before the conversion had succeeded, the next dialog would start in "other".
        fs::create_directory(folder / "other");
        // Gone between the dialog and the conversion.
        const fs::path bad = folder / "other" / "gone.bmp";
        Shown();
        Open(good);
        const QString label = Label1();
        ASSERT_TRUE(form->Data().DataReady);

        Open(bad);
        ASSERT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
        // The full stop is not part of the error itself: ErrorBoxText adds it because the text
        // ends in a character that sorts after the stop.
        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).front().text, Q("ファイルが見つかりません."));
        EXPECT_EQ(Label1(), label);
        ExpectIdle();
        EXPECT_EQ(NextOpenFolder(), Canonical(FromPath(folder.Path())));

        prompts.Calls.clear();
        Trigger("F2_1");
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("保存するデータがありません。") }))
            << "the failed conversion took the right to save the first one";
    }

    TEST_F(MainWindowTest, AReadersRefusalIsShownInJapanese)
    {
        // With the usual headers of 14 and 40 bytes, the two palette entries of a 1-bit bitmap
        // take bytes 54 to 61. A file cut at 60 bytes therefore ends inside the palette, which is
        // what the expected message reports.
        const fs::path damaged
            = folder.Write("damaged.bmp", BitmapBuilder(6, 3, 1).Truncate(60).Build());
        Shown();
        Open(damaged);
        ASSERT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).front().text,
            Q("Windows ビットマップとして読めません（パレットがファイルの終わりを越えています）."));
    }

    TEST_F(MainWindowTest, AMissingStoredFolderStartsTheDialogInTheProgramsFolder)
    {
        // This folder is never created, so the stored path is well formed but leads nowhere. The
        // dialog must still open, and no error is expected.
        Store({ { "OpenDir", FromPath(folder / "gone") + u'/' } });
        Shown();
        EXPECT_EQ(NextOpenFolder(), ProgramFolder());
    }

    TEST_F(MainWindowTest, CancelDuringTheCleanupShowsNoSegmentsAndRefusesTheSave)
    {
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(200, 150, 8));
        Shown();
        // The conversion's first turn, before any cleanup work, runs this timer: the user clicks
        // Cancel on the progress window as soon as it is up.
        bool clicked = false;
        // The timer has to be started before Open, which returns only when the conversion is over.
        // An ASSERT that fails in here leaves just the lambda, so the flag is needed to show that
        // the click really took place.
        QTimer::singleShot(0, form.get(), [&] {
            TForm4* progress = form->Host().ProgressWindow();
            ASSERT_NE(progress, nullptr);
            QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
            clicked = true;
        });
        Open(picture);
        EXPECT_TRUE(clicked);
        // The cancel came before the trace, so the list is empty. It is not treated like a blank
        // picture, for which the save asks a question: DataReady is false and the save is refused.
        EXPECT_EQ(Label1(), SegmentCountText(0));
        EXPECT_FALSE(form->Data().DataReady);
        ExpectIdle();
        Trigger("F2_1");
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("保存するデータがありません。") }));
    }

    TEST_F(MainWindowTest, CancelDuringTheTraceShowsTheSegmentsFoundSoFar)
    {
        Store({ { "Loop", QStringLiteral("0") } });
        // Large and dense, with lines every 4 pixels, so that the trace lasts over many turns of
        // the event loop and the cancel falls into the middle of it. The full count, found
        // beforehand without a window, is the upper bound.
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(1200, 900, 4));
        const std::int32_t all = SegmentsIn(picture, 0);
        Shown();
        // Cancel is clicked at the first turn after the trace has found something; the progress
        // steps give turns all through the trace.
        QTimer watcher;
        watcher.setInterval(0);
        bool clicked = false;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            TForm4* progress = form->Host().ProgressWindow();
            // The timer fires at every turn of the event loop, so it has to wait for its moment: a
            // progress window must be up and at least one segment found. After the click it does
            // nothing more, as the window may still be there for a while.
            if (clicked || progress == nullptr || form->Data().List.SegmentCount() == 0)
                return;
            QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
            clicked = true;
        });
        watcher.start();
        Open(picture);
        watcher.stop();
        ASSERT_TRUE(clicked);
        // A part of the result is kept and shown, so the count lies strictly between zero and the
        // full number. It is still not offered for saving, because only a conversion that ran to
        // its end leaves the data ready.
        const std::int32_t found = form->Data().List.SegmentCount();
        EXPECT_GT(found, 0);
        EXPECT_LT(found, all);
        EXPECT_EQ(Label1(), SegmentCountText(found));
        EXPECT_FALSE(form->Data().DataReady);
        ExpectIdle();
        Trigger("F2_1");
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("保存するデータがありません。") }));
    }

    TEST_F(MainWindowTest, ADroppedPictureIsOpenedLikeAChosenOne)
    {
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(48, 48, 8));
        const fs::path second = folder.Write("second.bmp", LineDrawing(48, 48, 8));
        Shown();
        // Sends the enter and the drop event straight to the window, as no real drag can be made
        // here. The event loop then gets a turn, so that anything put off until later is finished
        // before the caller looks. The result is true only if both events were accepted.
        auto drop = [&](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(
                QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            QDropEvent dropped(
                QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &dropped);
            QCoreApplication::processEvents();
            return enter.isAccepted() && dropped.isAccepted();
        };
        const QString before = Label1();
        const QUrl file = QUrl::fromLocalFile(FromPath(picture));
        EXPECT_FALSE(drop({ file, QUrl::fromLocalFile(FromPath(second)) })) << "one file only";
        EXPECT_FALSE(drop({ QUrl(QStringLiteral("https://example.com/plan.bmp")) }));
        EXPECT_FALSE(drop({ QUrl::fromLocalFile(FromPath(folder.Path())) })) << "not a folder";
        // Puts the host into its busy state without a conversion. The very same file is accepted
        // further down once EndWork has been called, so the refusal can only be due to the work in
        // progress.
        form->Host().BeginWork(ConvertCaption, true);
        EXPECT_FALSE(drop({ file })) << "not while busy";
        form->Host().EndWork();
        // Checked once for all the refusals above: none of them may have opened anything on the
        // side.
        EXPECT_EQ(Label1(), before);

        EXPECT_TRUE(drop({ file }));
        EXPECT_EQ(Label1(), SegmentCountText(SegmentsIn(picture, 3)));
        EXPECT_TRUE(form->Data().DataReady);
        EXPECT_EQ(NextOpenFolder(), Canonical(FromPath(folder.Path())));
    }

    // ---- Save ----

    class SaveTest : public MainWindowTest {
    protected:
        // Opens plan.bmp so that there is data to save.
        void OpenPlan(int spacing = 8)
        {
            // The ASSERT below ends only this method, not the test that called it. Clearing the
            // recorded calls at the end lets the tests compare the prompts of the save alone,
            // without those of the opening.
            source = folder.Write("plan.bmp", LineDrawing(32, 24, spacing));
            Shown();
            Open(source);
            ASSERT_TRUE(form->Data().DataReady);
            prompts.Calls.clear();
        }

        fs::path source;
    };

    TEST_F(SaveTest, TheProposalFollowsTheSaveModeAndTheOpenedFile)
    {
        struct Case {
            const char* Mode;
            const char* Name;
            const char* Extension;
            int Index;
        };
        // The filter index counts from 1 in the order text, DXF, JWC and equals the stored mode. A
        // mode outside that range, here 7, falls back to text for the name, the extension and the
        // index alike.
        for (const Case& c :
            { Case { "3", "plan.jwc", "jwc", 3 }, Case { "2", "plan.dxf", "dxf", 2 },
                Case { "1", "plan.txt", "txt", 1 }, Case { "7", "plan.txt", "txt", 1 } }) {
            SCOPED_TRACE(c.Mode);
            // The old window goes first and the mode is stored next, because a window takes the
            // mode from the settings only while it is being built.
            form.reset();
            Store({ { "SaveMode", Q(c.Mode) } });
            OpenPlan();
            const std::optional<SaveRequest> request = NextSaveRequest();
            ASSERT_TRUE(request);
            EXPECT_EQ(request->FileName, Q(c.Name));
            EXPECT_EQ(request->DefaultExtension, Q(c.Extension));
            EXPECT_EQ(request->FilterIndex, c.Index);
            EXPECT_EQ(Canonical(request->Folder), ProgramFolder());
            QStringList labels;
            for (const FileType& type : request->Types)
                labels << type.Label + u'|' + type.Patterns.join(u';');
            EXPECT_EQ(labels,
                QStringList({ Q("座標ﾌｧｲﾙ(*.txt)|*.txt"), Q("DXFﾌｧｲﾙ(*.dxf)|*.dxf"),
                    Q("JW_CADﾌｧｲﾙ(*.jwc)|*.jwc") }));
            EXPECT_EQ(request->TypeExtensions,
                QStringList(
                    { QStringLiteral(".txt"), QStringLiteral(".dxf"), QStringLiteral(".jwc") }));
        }
    }

    TEST_F(SaveTest, TheChosenExtensionDecidesTheFormatNotTheSelectedType)
    {
        OpenPlan();
        fs::create_directory(folder / "out");
        // The text is set without leaving the field, so no reformatting has happened when the save
        // starts. The command has to read the scale itself, and the drawing's factor of 0.5 at the
        // end proves that it did.
        Child<QLineEdit>("Edit1")->setText(QStringLiteral("0.5"));
        // The proposal selects the text type (SaveMode 1 on a first start); the user types .DXF.
        ASSERT_EQ(NextSaveRequest()->FilterIndex, 1);
        Save(folder / "out" / "plan.DXF");
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("保存が終了しました。") }));
        // Nothing may have been written next to the picture. The INI file is absent as well, since
        // no settings were stored here and the window has not been closed.
        EXPECT_EQ(folder.Names(), std::vector<std::string>({ "out", "plan.bmp" }));
        const std::string dxf = ReadText(folder / "out" / "plan.dxf");
        // These 12 characters are the start of every DXF section: a group code of three
        // characters, a carriage return and line feed, and the seven letters of SECTION.
        EXPECT_EQ(dxf.substr(0, 12), "  0\r\nSECTION");
        // The folder is listed because a file system that ignores case would open "plan.dxf" even
        // if the file had been named "plan.DXF". Only the listing shows that the extension was
        // written in small letters.
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(folder / "out"))
            written.push_back(Utf8Text(entry.path().filename()));
        EXPECT_EQ(written, std::vector<std::string> { "plan.dxf" });
        EXPECT_FLOAT_EQ(form->Data().ScaleFactor, 0.5f);
        ExpectIdle();

        const std::optional<SaveRequest> next = NextSaveRequest();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->FilterIndex, 2) << "SaveMode became DXF";
        EXPECT_EQ(next->FileName, QStringLiteral("plan.dxf"));
        EXPECT_EQ(Canonical(next->Folder), Canonical(FromPath(folder / "out")));
    }

    TEST_F(SaveTest, AnotherExtensionSavesTextAndAsksBeforeOverwritingTheFileReallyWritten)
    {
        struct Case {
            bool TxtExists;
            bool Answer;
            bool Asked;
            bool Written;
        };
        // In the first case there is no plan.txt, so the answer No must go unused: if the question
        // were asked, the save would stop and the test would fail. The other two cases have the
        // file and differ only in the answer.
        for (const Case& c : { Case { false, false, false, true }, Case { true, true, true, true },
                 Case { true, false, true, false } }) {
            SCOPED_TRACE(testing::Message() << c.TxtExists << c.Answer);
            form.reset();
            // Starting from JWC makes the change visible. The unknown extension .abc selects text,
            // so the index goes from 3 to 1 after a save and stays at 3 after a No.
            Store({ { "SaveMode", QStringLiteral("3") } });
            // The save made "out" the current folder, which Windows does not let anyone remove.
            fs::current_path(folder.Path());
            fs::remove_all(folder / "out");
            fs::create_directory(folder / "out");
            const fs::path txt = folder / "out" / "plan.txt";
            if (c.TxtExists)
                rastrel::test::WriteBytes(txt, std::vector<std::uint8_t> { 'o', 'l', 'd' });
            OpenPlan();
            // Assigned, not appended: the first case leaves its answer unused, and that answer
            // would otherwise be given to the next question.
            prompts.QuestionAnswers = { c.Answer };
            Save(folder / "out" / "plan.abc");

            const auto questions = prompts.CallsOf(PromptCall::Question);
            ASSERT_EQ(questions.size(), c.Asked ? 1u : 0u);
            if (c.Asked) {
                EXPECT_EQ(questions.front().caption, Q("確認"));
                EXPECT_EQ(
                    questions.front().text, Q("plan.txt は既に存在します。\n上書きしますか。"));
            }
            // The chosen name is not what gets written: the extension of the format replaces .abc.
            // That is why the program has to ask about plan.txt, a name the dialog never saw.
            EXPECT_FALSE(fs::exists(folder / "out" / "plan.abc"));
            const std::string text = fs::exists(txt) ? ReadText(txt) : std::string();
            if (c.Written) {
                EXPECT_NE(text, "old");
                EXPECT_NE(text.find("\r\n"), std::string::npos);
                EXPECT_EQ(prompts.Texts(), QStringList({ Q("保存が終了しました。") }));
            } else {
                EXPECT_EQ(text, "old") << "No keeps the file";
                EXPECT_TRUE(prompts.Texts().isEmpty());
            }
            // SaveMode and SaveDir change only when the save goes ahead.
            const std::optional<SaveRequest> next = NextSaveRequest();
            ASSERT_TRUE(next);
            EXPECT_EQ(next->FilterIndex, c.Written ? 1 : 3);
            // The last case follows one that did save into "out", yet it expects the program's
            // folder. The remembered folder reaches the INI file on closing, and these windows are
            // destroyed without being closed.
            EXPECT_EQ(Canonical(next->Folder),
                c.Written ? Canonical(FromPath(folder / "out")) : ProgramFolder());
        }
    }

    TEST_F(SaveTest, AnEmptyListIsSavedOnlyAfterYes)
    {
        for (const bool yes : { false, true }) {
            SCOPED_TRACE(yes);
            form.reset();
            source = folder.Write("blank.bmp", BlankPicture());
            Shown();
            Open(source);
            ASSERT_TRUE(form->Data().DataReady);
            ASSERT_EQ(Label1(), SegmentCountText(0));
            prompts.Calls.clear();
            // Both lists are replaced for each round. After No the queued file name is not used,
            // and it must not be left over for the round that answers Yes.
            prompts.QuestionAnswers = { yes };
            prompts.SaveAnswers = { FromPath(folder / "blank.txt") };
            Trigger("F2_1");
            const auto questions = prompts.CallsOf(PromptCall::Question);
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions.front().caption, Q("確認"));
            // A line feed, then a carriage return.
            EXPECT_EQ(questions.front().text.toUtf8(),
                QByteArray("\xE7\xB7\x9A\xE3\x81\xAE\xE6\x9C\xAC\xE6\x95\xB0\xE3\x81\x8C\xEF\xBC"
                           "\x90\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\x0A\x0D\xE4\xBF\x9D\xE5\xAD"
                           "\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B\xE3\x80\x82"));
            // The question comes before the dialog, so after No the user is not asked for a file
            // name at all.
            EXPECT_EQ(prompts.CallsOf(PromptCall::SaveFile).size(), yes ? 1u : 0u);
            EXPECT_EQ(fs::exists(folder / "blank.txt"), yes);
            fs::remove(folder / "blank.txt");
        }
    }

    TEST_F(SaveTest, AnErrorOfTheWriterReachesTheGeneralHandler)
    {
        OpenPlan();
        // The parent folder does not exist, so the file cannot be created, and the writer's error
        // has to travel out of the command to the place where errors are shown.
        Save(folder / "missing" / "plan.txt");
        ASSERT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).front().text, Q("不正なファイル名です."));
        EXPECT_TRUE(prompts.CallsOf(PromptCall::Message).empty()) << "no completion message";
        ExpectIdle();
        EXPECT_EQ(Canonical(NextSaveRequest()->Folder), ProgramFolder())
            << "SaveDir stays after a failed save";
    }

    // ---- The small dialogs ----

    TEST_F(MainWindowTest, CalculatorAndVersionDialogsRunModallyAndAreFreed)
    {
        Shown();
        struct Case {
            const char* Action;
            const char* Class;
        };
        for (const Case& c : { Case { "F2", "rastrel::shell::TForm5" },
                 Case { "About1", "rastrel::shell::TForm3" } }) {
            SCOPED_TRACE(c.Action);
            QString seen;
            bool modal = false;
            // The dialog keeps Trigger from returning, so the inspection must be scheduled
            // beforehand and runs inside the dialog's own event loop. The class name is copied
            // while the dialog exists, and closing it is what lets the test go on.
            QTimer::singleShot(0, form.get(), [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                ASSERT_NE(dialog, nullptr);
                seen = QString::fromLatin1(dialog->metaObject()->className());
                modal = dialog->isModal() && dialog->parentWidget() == form.get();
                dialog->close();
            });
            Trigger(c.Action);
            EXPECT_EQ(seen, QLatin1String(c.Class));
            EXPECT_TRUE(modal);
            // Being closed is not enough: a dialog that was merely hidden would remain a child of
            // the main window, and one more would gather with each use.
            EXPECT_TRUE(form->findChildren<TForm5*>().isEmpty());
            EXPECT_TRUE(form->findChildren<TForm3*>().isEmpty());
        }
        // The button opens the calculator too.
        QString seen;
        QTimer::singleShot(0, form.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            seen = QString::fromLatin1(dialog->metaObject()->className());
            dialog->close();
        });
        QTest::mouseClick(Child<QPushButton>("Button3"), Qt::LeftButton);
        EXPECT_EQ(seen, QLatin1String("rastrel::shell::TForm5"));
    }

    // ---- Settings, closing, position ----

    TEST_F(MainWindowTest, ClosingWritesTheSettingsAndIsRefusedWhileBusy)
    {
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(32, 32, 8));
        TForm1& window = Shown();
        Open(picture);
        // Four steps up from 3 give the 7 that is expected under "Loop" after closing.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(Child<UpDown>("UpDown1"), Qt::LeftButton, {}, QPoint(6, 4));
        window.move(40, 30);

        // While the host is busy the close request is refused, so the window stays visible and no
        // settings are written. EndWork must follow, or the exit command below would be refused in
        // the same way.
        window.Host().BeginWork(ConvertCaption, true);
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(Stored("Loop").isEmpty()) << "nothing written yet";
        window.Host().EndWork();

        Trigger("F99");
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(prompts.Texts().isEmpty());
        EXPECT_EQ(Stored("Left"), QStringLiteral("40"));
        EXPECT_EQ(Stored("Top"), QStringLiteral("30"));
        EXPECT_EQ(Stored("SaveMode"), QStringLiteral("1"));
        EXPECT_EQ(Stored("Loop"), QStringLiteral("7"));
        EXPECT_EQ(Canonical(Stored("OpenDir")), Canonical(FromPath(folder.Path())));
        // Canonical drops a closing slash, so the comparison above cannot see it. The stored form
        // with the slash needs this check of its own.
        EXPECT_TRUE(Stored("OpenDir").endsWith(u'/'));
        // Nothing was saved in this test, so the save folder is still the program's, although a
        // picture was opened from elsewhere. The two folders are remembered separately.
        EXPECT_EQ(Canonical(Stored("SaveDir")), ProgramFolder());
    }

    TEST_F(MainWindowTest, SettingsThatCannotBeWrittenAreReportedAndTheWindowClosesAnyway)
    {
        // An ordinary file stands where the INI file's folder would have to be, so writing must
        // fail. This does not depend on access rights, which an administrator's account could pass
        // over.
        rastrel::test::WriteBytes(folder / "file", std::vector<std::uint8_t> { 'x' });
        iniPath = FromPath(folder / "file" / "settings.ini");
        TForm1& window = Shown();
        window.close();
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
        // Only the closing full stop is compared, which shows that the text went through the error
        // box rule and leaves its wording open.
        EXPECT_TRUE(prompts.CallsOf(PromptCall::Error).front().text.endsWith(u'.'));
    }

    TEST_F(MainWindowTest, AStoredValueOfAnotherTypeIsReportedAndTheRestKeepsTheDesign)
    {
        {
            QFile file(iniPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Written by hand because an unquoted comma makes QSettings return a list in place of
            // a text, whereas Store would quote the value. The block closes the file before the
            // window reads it.
            file.write("[System]\nLeft=40\nTop=30\nSaveMode=1, 2\nLoop=9\n");
        }
        const fs::path picture = folder.Write("plan.bmp", LineDrawing(32, 32, 8));
        Make();
        EXPECT_EQ(prompts.Texts(), QStringList({ Q("'SaveMode' のデータ型が不正です.") }));
        // The values are read in order up to the faulty one. The position came before SaveMode and
        // is used, while the 9 for Loop comes after it, so the pass count keeps its design value
        // of 3.
        EXPECT_EQ(form->pos(), QPoint(40, 30));
        EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), QStringLiteral("3"));
        Shown();
        EXPECT_EQ(NextOpenFolder(), ProgramFolder()) << "no folder read";
        Open(picture);
        EXPECT_EQ(NextSaveRequest()->FilterIndex, 1) << "SaveMode 0 acts as text";
    }

    TEST_F(MainWindowTest, JunkLinesInTheSettingsFileAreNeverReported)
    {
        {
            QFile file(iniPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // QSettings notes a format error for lines like the last two but still delivers the
            // values it could read. The window must use those and stay silent, both on starting
            // and on closing.
            file.write("[System]\nLeft=40\nTop=30\nLoop=9\n[[[\njunk\n");
        }
        TForm1& window = Shown();
        EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), QStringLiteral("9"));
        window.close();
        EXPECT_TRUE(prompts.Texts().isEmpty());
        EXPECT_EQ(Stored("Loop"), QStringLiteral("9"));
    }

    TEST_F(MainWindowTest, AStoredPositionOffEveryScreenIsMovedOntoThePrimaryScreen)
    {
        const QScreen* primary = QGuiApplication::primaryScreen();
        ASSERT_NE(primary, nullptr);
        // Whether a position is visible is judged by the whole screen, but a window that has to be
        // moved goes to the corner of the available area, clear of a task bar at the top or left.
        // A stored 0, 0 is therefore kept even where that area starts further in.
        const QRect screen = primary->geometry();
        const QPoint home = primary->availableGeometry().topLeft();
        struct Case {
            QPoint Stored;
            QPoint Expected;
        };
        // At x -200 a window 383 pixels wide still shows 183 of them on a screen starting at 0, so
        // it stays. At -2000 nothing is left, and at y -300 the top edge with the caption is above
        // the screen, so both are moved.
        for (const Case& c : { Case { { 0, 0 }, { 0, 0 } }, Case { { 120, 80 }, { 120, 80 } },
                 Case { { -200, 10 }, { -200, 10 } },
                 Case { screen.bottomRight() + QPoint(50, 50), home }, Case { { -2000, 10 }, home },
                 Case { { 10, -300 }, home } }) {
            SCOPED_TRACE(testing::Message() << c.Stored.x() << "," << c.Stored.y());
            // The position is applied during construction, so each case needs a new window built
            // after its values are stored.
            form.reset();
            Store({ { "Left", QString::number(c.Stored.x()) },
                { "Top", QString::number(c.Stored.y()) } });
            Make();
            EXPECT_EQ(form->pos(), c.Expected);
        }
    }

    // ---- Rules without a window ----

    TEST(MainWindowRules, ErrorTextGetsAFullStopWhenItsLastCharacterSortsAfterIt)
    {
        struct Case {
            const char* Text;
            const char* Shown;
        };
        // The last character is compared with the full stop by its code. The characters ")", "!"
        // and "-" come before it and get none, while "/" is the very next one and gets a stop, as
        // do digits and kana. A text that already ends in a stop stays as it is, and an empty one
        // stays empty.
        for (const Case& c : { Case { "ファイルが見つかりません", "ファイルが見つかりません." },
                 Case { "ends with a stop.", "ends with a stop." },
                 Case { "I/O エラー (5)", "I/O エラー (5)" }, Case { "x!", "x!" },
                 Case { "x-", "x-" }, Case { "x/", "x/." }, Case { "9", "9." }, Case { "", "" } }) {
            EXPECT_EQ(ErrorBoxText(Q(c.Text)), Q(c.Shown)) << c.Text;
        }
    }

    TEST(MainWindowRules, FolderChangeFallsBackToTheProgramsFolderAndThenFails)
    {
        const QString start = QDir::currentPath();
        TempFolder folder;
        fs::create_directory(folder / "remembered");
        fs::create_directory(folder / "program");
        const QString remembered = FromPath(folder / "remembered") + u'/';
        const QString program = FromPath(folder / "program") + u'/';
        const QString gone = FromPath(folder / "gone") + u'/';
        struct Case {
            QString Remembered;
            QString Program;
            QString Expected; // empty: fails
            const char* Error;
        };
        // The remembered folder is tried first, then the program's; an empty one counts as
        // missing. When both fail, the error tells of the second: a missing folder whose parent
        // exists is "not found", while one whose parent is missing too is an invalid name.
        for (const Case& c :
            { Case { remembered, program, remembered, nullptr },
                Case { gone, program, program, nullptr }, Case { {}, program, program, nullptr },
                Case { gone, gone, {}, "ファイルが見つかりません" },
                Case { gone, FromPath(folder / "gone" / "deeper"), {}, "不正なファイル名です" } }) {
            SCOPED_TRACE(c.Remembered.toStdString() + " / " + c.Program.toStdString());
            // Every case starts from the same folder. Otherwise a failing case could not show that
            // the current folder was left unchanged.
            QDir::setCurrent(start);
            if (c.Error == nullptr) {
                ChangeFolder(c.Remembered, c.Program);
                EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(c.Expected));
            } else {
                try {
                    ChangeFolder(c.Remembered, c.Program);
                    ADD_FAILURE() << "no error";
                } catch (const Error& error) {
                    EXPECT_STREQ(error.what(), c.Error);
                }
                EXPECT_EQ(QDir::currentPath(), start);
            }
        }
        // Must happen before the temporary folder goes out of scope, since Windows refuses to
        // remove a folder that is the current one of the process.
        QDir::setCurrent(start);
    }

    TEST(MainWindowRules, TheSecondOverwriteQuestionConcernsOnlyAnotherExistingFile)
    {
        TempFolder folder;
        rastrel::test::WriteBytes(folder / "old.txt", std::vector<std::uint8_t> { 'x' });
        rastrel::test::WriteBytes(folder / "old.dxf", std::vector<std::uint8_t> { 'x' });
        // Where the file system folds case (Windows), old.DXF is old.dxf itself: no second
        // question.
        const bool foldsCase = fs::exists(folder / "OLD.TXT");
        struct Case {
            const char* Chosen;
            SaveMode Mode;
            const char* Other; // null: no question
        };
        // The file really written has the extension of the mode: "old.abc" and "old" as text both
        // lead to old.txt, which exists, so there is a question. "new.abc" leads to new.txt, which
        // does not exist, and "old.txt" is already the file chosen, so neither needs one.
        for (const Case& c : { Case { "old.abc", SaveMode::Text, "old.txt" },
                 Case { "new.abc", SaveMode::Text, nullptr },
                 Case { "old.txt", SaveMode::Text, nullptr },
                 Case { "old.DXF", SaveMode::Dxf, foldsCase ? nullptr : "old.dxf" },
                 Case { "old.dxf", SaveMode::Dxf, nullptr },
                 Case { "old", SaveMode::Text, "old.txt" },
                 Case { "old.jwc", SaveMode::Jwc, nullptr } }) {
            SCOPED_TRACE(c.Chosen);
            const auto other = OtherFileToOverwrite(folder / c.Chosen, c.Mode);
            if (c.Other == nullptr)
                EXPECT_FALSE(other);
            else
                EXPECT_EQ(other, std::optional<fs::path>(folder / c.Other));
        }
    }

    TEST(MainWindowRules, APositionIsKeptWhileSomeScreenHoldsPartOfTheWindowsTopEdge)
    {
        // The second screen starts 200 pixels lower than the first and covers x 1920 to 3199 and y
        // 200 to 1223. This leaves an area at the top right that belongs to no screen, which some
        // of the cases use.
        const QList<QRect> screens { { 0, 0, 1920, 1080 }, { 1920, 200, 1280, 1024 } };
        const QRect primary(0, 0, 1920, 1040);
        struct Case {
            QPoint Stored;
            QPoint Expected;
        };
        // At 1800, 1100 the top edge is below the first screen, but its right part lies on the
        // second, so it stays. At 2000, 100 the edge is above the second screen, and the window
        // moves although its lower part would be visible. At -300 the edge reaches x 82 and is
        // kept; at -400 it ends at -18 and is not.
        for (const Case& c : { Case { { 0, 0 }, { 0, 0 } }, Case { { 2000, 300 }, { 2000, 300 } },
                 Case { { -300, 100 }, { -300, 100 } }, Case { { 1800, 1100 }, { 1800, 1100 } },
                 Case { { 1800, 1300 }, { 0, 0 } }, Case { { 2000, 100 }, { 0, 0 } },
                 Case { { 1800, 50 }, { 1800, 50 } }, Case { { 5000, 5000 }, { 0, 0 } },
                 Case { { -400, 100 }, { 0, 0 } } }) {
            SCOPED_TRACE(testing::Message() << c.Stored.x() << "," << c.Stored.y());
            EXPECT_EQ(
                PlaceOnScreen(QRect(c.Stored, QSize(383, 270)), screens, primary), c.Expected);
        }
    }

} // namespace
} // namespace rastrel::shell::test
