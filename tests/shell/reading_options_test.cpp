// The reading options: their four stored values and what a bad text gives, the dialog that
// shows and changes them from the file menu, and their effect: with each option a conversion in
// the window saves the very bytes `rastrel --threshold … --merge-lines --deskew -p N` writes and
// the bubble and the status bar tell what the command's result line tells, and a picture that is
// not a bitmap, read with bananas while the cleanup reads bitmaps only, is refused with what to do.
#include "reading_options.h"
#include "settings.h"
#include "tform1.h"

#include "answering_prompts.h"
#include "main_window_rules.h"
#include "result_window.h"
#include "widget_checks.h"

#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <QMenu>
#include <QTemporaryDir>

#include <optional>
#include <random>
#include <set>
#include <string_view>

namespace rastrel::shell::test {
namespace {

    using rastrel::test::ReadText;
    using rastrel::test::TempFolder;
    namespace fs = std::filesystem;

    // The literals hold UTF-8 bytes, Japanese texts among them, so they are decoded as UTF-8
    // whatever the locale. Callers that may hold a null pointer test it first.
    QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

    // Line work in greys: black, dark greys and light noise, so that exact black, a level and
    // the automatic level each find other ink.
    RasterImage GreyDrawing()
    {
        // The fixed seed starts the generator in the same state on each call, so both tests that
        // call this get the same picture and a failure can be repeated.
        std::mt19937 rng(5);
        RasterImage picture = rastrel::test::RandomPicture(rng, 160, 120);
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                std::uint8_t* px = picture.Row(y) + 3 * x;
                // The sum is worked out as int, so three bytes of 255 give 765 and not an
                // overflow, and the mean fits a byte again. The division cuts off: 10, 20 and 31
                // give 61 / 3 = 20.
                const auto grey = static_cast<std::uint8_t>((px[0] + px[1] + px[2]) / 3);
                px[0] = px[1] = px[2] = grey;
            }
        return picture;
    }

    // Each case writes its texts straight into an ini store and lets Settings::Load read them, so
    // the rule for stored texts is tested without going through Save.
    TEST(ReadingSettings, StoredTextsGiveTheirOptionsAndBadTextsTheDefaults)
    {
        // The three switches "AnyFormat", "MergeLines" and "Deskew" share one rule; each case
        // gives them different texts, so that one value read under another's name shows.
        struct Case {
            // A null pointer means that the key is not written at all, while "" writes an empty
            // text. Both must give exact black.
            const char* Threshold;
            const char* Switches[3];
            ThresholdMode Mode;
            // Compared only when Mode is Level; in the other cases the 0 is not checked.
            int Level;
            bool On[3];
        };
        // The good levels are the ends 0 and 255 and one between; 256 and -1 lie just outside.
        // "auto" counts in either case, but only as the whole word. The texts with a blank, a
        // sign, a fraction or full-width digits are ones a lenient number parser could let
        // through. For a switch just the exact text "1" means on: "01", "+1", "1 " and "true" all
        // leave it off.
        const Case cases[] = {
            { nullptr, { nullptr, nullptr, nullptr }, ThresholdMode::ExactBlack, 0,
                { false, false, false } },
            { "", { "0", "0", "0" }, ThresholdMode::ExactBlack, 0, { false, false, false } },
            { "auto", { "1", "0", "1" }, ThresholdMode::Auto, 0, { true, false, true } },
            { "AUTO", { "1", "1", "0" }, ThresholdMode::Auto, 0, { true, true, false } },
            { "0", { "0", "1", nullptr }, ThresholdMode::Level, 0, { false, true, false } },
            { "255", { "1", nullptr, "1" }, ThresholdMode::Level, 255, { true, false, true } },
            { "160", { "1", "1", "1" }, ThresholdMode::Level, 160, { true, true, true } },
            // Bad texts: exact black and "0".
            { "256", { "2", "2", "1" }, ThresholdMode::ExactBlack, 0, { false, false, true } },
            { "-1", { "yes", "on", "yes" }, ThresholdMode::ExactBlack, 0, { false, false, false } },
            { " 12", { " 1", "1 ", "1" }, ThresholdMode::ExactBlack, 0, { false, false, true } },
            { "+12", { "true", "1", "true" }, ThresholdMode::ExactBlack, 0,
                { false, true, false } },
            { "1.5", { "01", "1.0", "+1" }, ThresholdMode::ExactBlack, 0, { false, false, false } },
            { "automatic", { "", "", "" }, ThresholdMode::ExactBlack, 0, { false, false, false } },
            { "１２", { "１", "１", "１" }, ThresholdMode::ExactBlack, 0, { false, false, false } },
        };
        // The order must match Switches and On, as one index runs through all three: names[1] is
        // written from Switches[1] and checked against On[1].
        const char* const names[3] = { "AnyFormat", "MergeLines", "Deskew" };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.Threshold ? c.Threshold : "(missing)") << " / "
                                            << (c.Switches[0] ? c.Switches[0] : "(missing)"));
            // A new folder for each case, so that a key left out is really missing and not left
            // over from the case before.
            QTemporaryDir own;
            QSettings store(own.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
            if (c.Threshold)
                store.setValue(QStringLiteral("System/Threshold"), Q(c.Threshold));
            // A null text skips its key, which puts the missing switch to the test beside the
            // written ones.
            for (int i = 0; i < 3; ++i)
                if (c.Switches[i])
                    store.setValue(QStringLiteral("System/") + Q(names[i]), Q(c.Switches[i]));
            Settings settings;
            settings.Load(store, QStringLiteral("/opt/rastrel"));
            EXPECT_EQ(settings.Threshold.Mode, c.Mode);
            // The level has a meaning in this mode alone, so a case that ends in exact black or
            // the automatic level says nothing about it.
            if (c.Mode == ThresholdMode::Level) {
                EXPECT_EQ(settings.Threshold.Level, c.Level);
            }
            EXPECT_EQ(settings.AnyFormat, c.On[0]);
            EXPECT_EQ(settings.MergeLines, c.On[1]);
            EXPECT_EQ(settings.Deskew, c.On[2]);
        }
    }

    // Goes the other way from the test above: options are saved, the raw keys are looked at as
    // text, and then Load must give the switches back.
    TEST(ReadingSettings, AreWrittenAsTextBesideTheSixAndReadBack)
    {
        struct Case {
            InkThreshold Threshold;
            bool AnyFormat, MergeLines, Deskew;
            const char* Text;
            const char* Switches[3];
        };
        // The second and third cases have opposite switches, 1 0 1 against 0 1 0, so a switch that
        // is stuck or written under a neighbour's key fails in at least one of them.
        for (const Case& c : { Case { {}, false, false, false, "", { "0", "0", "0" } },
                 Case { { ThresholdMode::Auto }, true, false, true, "auto", { "1", "0", "1" } },
                 Case { { ThresholdMode::Level, 7 }, false, true, false, "7", { "0", "1", "0" } },
                 Case { {}, true, true, true, "", { "1", "1", "1" } } }) {
            SCOPED_TRACE(testing::Message()
                << c.Text << " " << c.Switches[0] << c.Switches[1] << c.Switches[2]);
            QTemporaryDir own;
            const QString path = own.filePath(QStringLiteral("s.ini"));
            Settings settings;
            settings.Threshold = c.Threshold;
            settings.AnyFormat = c.AnyFormat;
            settings.MergeLines = c.MergeLines;
            settings.Deskew = c.Deskew;
            {
                // The inner block ends the life of this store before the file is read, since the
                // destructor of QSettings writes out what is still pending.
                QSettings store(path, QSettings::IniFormat);
                settings.Save(store);
            }
            QSettings reread(path, QSettings::IniFormat);
            reread.beginGroup(QStringLiteral("System"));
            // Four reading options and the six other settings. A new key saved under "System"
            // makes this count fail, and it must then be raised along with the checks.
            EXPECT_EQ(reread.childKeys().size(), 10);
            // For exact black the stored text is empty, and toString() would give an empty text
            // for a missing key too. The type tells them apart: a missing key yields an invalid
            // QVariant, not a QString.
            EXPECT_EQ(reread.value(QStringLiteral("Threshold")).typeId(), QMetaType::QString);
            EXPECT_EQ(reread.value(QStringLiteral("Threshold")).toString(), Q(c.Text));
            EXPECT_EQ(reread.value(QStringLiteral("AnyFormat")).toString(), Q(c.Switches[0]));
            EXPECT_EQ(reread.value(QStringLiteral("MergeLines")).toString(), Q(c.Switches[1]));
            EXPECT_EQ(reread.value(QStringLiteral("Deskew")).toString(), Q(c.Switches[2]));
            // Load finds its keys from the root of the store, as in the test above. With the group
            // still open, a name such as "System/Deskew" would be looked up as
            // "System/System/Deskew".
            reread.endGroup();
            Settings read;
            read.Load(reread, QStringLiteral("/opt/rastrel"));
            EXPECT_EQ(read.AnyFormat, c.AnyFormat);
            EXPECT_EQ(read.MergeLines, c.MergeLines);
            EXPECT_EQ(read.Deskew, c.Deskew);
        }
    }

    // First opens the dialog on three sets of options and expects them back untouched, then uses
    // one dialog with default options to check the texts, the Tab order, the layout and what
    // clicks change.
    TEST(ReadingOptionsDialogTest, ShowsTheOptionsAndGivesWhatIsChosen)
    {
        // Declared before the dialogs that are given it, so it outlives them.
        QWidget main;
        main.resize(383, 250);
        struct Case {
            ReadingOptions Now;
            const char* Checked;
            // What the level box shows, also while it is disabled: 128 for the two modes without a
            // level of their own, and the stored 90 when the mode is Level.
            int ShownLevel;
        };
        for (const Case& c :
            { Case { {}, "RadioBlack", 128 },
                Case { { { ThresholdMode::Auto }, true, false, true }, "RadioAuto", 128 },
                Case { { { ThresholdMode::Level, 90 }, false, true, false }, "RadioLevel", 90 } }) {
            SCOPED_TRACE(c.Checked);
            ReadingOptionsDialog dialog(main, c.Now);
            EXPECT_EQ(dialog.windowTitle(), Q("読み取りの設定"));
            EXPECT_TRUE(Child<QRadioButton>(dialog, c.Checked)->isChecked());
            EXPECT_EQ(Child<QSpinBox>(dialog, "SpinLevel")->value(), c.ShownLevel);
            EXPECT_EQ(Child<QSpinBox>(dialog, "SpinLevel")->isEnabled(),
                c.Now.Threshold.Mode == ThresholdMode::Level);
            EXPECT_EQ(Child<QCheckBox>(dialog, "CheckAnyFormat")->isChecked(), c.Now.AnyFormat);
            EXPECT_EQ(Child<QCheckBox>(dialog, "CheckMergeLines")->isChecked(), c.Now.MergeLines);
            EXPECT_EQ(Child<QCheckBox>(dialog, "CheckDeskew")->isChecked(), c.Now.Deskew);
            // Taken before anything is clicked, so opening the dialog and accepting it at once
            // must not change an option.
            const ReadingOptions same = dialog.Chosen();
            EXPECT_EQ(same.Threshold.Mode, c.Now.Threshold.Mode);
            EXPECT_EQ(same.AnyFormat, c.Now.AnyFormat);
            EXPECT_EQ(same.MergeLines, c.Now.MergeLines);
            EXPECT_EQ(same.Deskew, c.Now.Deskew);
        }
        ReadingOptionsDialog dialog(main, {});
        const struct {
            const char* Name;
            const char* Text;
        } texts[]
            = { { "RadioBlack", "真っ黒だけ" }, { "RadioAuto", "自動" }, { "RadioLevel", "明るさ" },
                  { "CheckAnyFormat", "バナナを使うときもビットマップ以外の画像を読む" },
                  { "CheckMergeLines", "直線にまとめる" }, { "CheckDeskew", "傾きを補正する" } };
        for (const auto& t : texts) {
            auto* button = Child<QAbstractButton>(dialog, t.Name);
            EXPECT_EQ(button->text(), Q(t.Text));
            // A button narrower than its size hint would cut its label, so a longer text here also
            // calls for a wider button in the dialog.
            EXPECT_GE(button->width(), button->sizeHint().width()) << t.Name << " is not cut";
        }
        // Tab goes down the dialog: the ink, the formats, the two steps after the trace, OK.
        dialog.show();
        // Key events go to the focus widget, and focusWidget() can be null while the window is not
        // active. Going on without the focus would pass a null widget to keyClick, hence the
        // assertion.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Tab skips disabled widgets, and with exact black chosen the level box is one. It is
        // enabled by hand so that it takes its place in the order while RadioBlack stays checked.
        Child<QWidget>(dialog, "SpinLevel")->setEnabled(true);
        Child<QWidget>(dialog, "RadioBlack")->setFocus();
        QStringList order;
        // Six presses for the six names expected below. The first one already leaves the radio
        // buttons for the level box, since the buttons count as one stop.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(order,
            QStringList({ QStringLiteral("SpinLevel"), QStringLiteral("CheckAnyFormat"),
                QStringLiteral("CheckMergeLines"), QStringLiteral("CheckDeskew"),
                QStringLiteral("Button1"), QStringLiteral("Button2") }));
        dialog.hide();
        // Back to the state that belongs to RadioBlack. Otherwise the check after the click on
        // RadioLevel would pass even if the click enabled nothing.
        Child<QWidget>(dialog, "SpinLevel")->setEnabled(false);
        // The two boxes stand in their own group, below the formats' box and above the buttons.
        const QRect group = Child<QWidget>(dialog, "GroupBox2")->geometry();
        EXPECT_GT(group.top(), Child<QWidget>(dialog, "CheckAnyFormat")->geometry().bottom());
        EXPECT_LT(group.bottom(), Child<QWidget>(dialog, "Button1")->geometry().top());
        EXPECT_EQ(Child<QWidget>(dialog, "CheckDeskew")->parentWidget()->objectName(),
            QStringLiteral("GroupBox2"));

        Child<QRadioButton>(dialog, "RadioLevel")->click();
        EXPECT_TRUE(Child<QSpinBox>(dialog, "SpinLevel")->isEnabled());
        // 200 differs from the 128 shown at first, so Chosen() has to read the box and cannot pass
        // with the starting value.
        Child<QSpinBox>(dialog, "SpinLevel")->setValue(200);
        Child<QCheckBox>(dialog, "CheckAnyFormat")->click();
        Child<QCheckBox>(dialog, "CheckMergeLines")->click();
        ReadingOptions chosen = dialog.Chosen();
        EXPECT_EQ(chosen.Threshold.Mode, ThresholdMode::Level);
        EXPECT_EQ(chosen.Threshold.Level, 200);
        EXPECT_TRUE(chosen.AnyFormat);
        EXPECT_TRUE(chosen.MergeLines);
        EXPECT_FALSE(chosen.Deskew);
        // The second click turns merging off again while deskew goes on. The two results are
        // mirror images, so reading one box for the other would fail in both rounds.
        Child<QCheckBox>(dialog, "CheckMergeLines")->click();
        Child<QCheckBox>(dialog, "CheckDeskew")->click();
        chosen = dialog.Chosen();
        EXPECT_FALSE(chosen.MergeLines);
        EXPECT_TRUE(chosen.Deskew);
    }

    // Runs the real main window on an ini file in a temporary folder, with prompts that answer
    // from queues and record their calls, so no test waits for a person.
    class ReadingOptionsWindowTest : public testing::Test {
    protected:
        // folder is declared before iniPath and so exists when the path is built from it. Swapping
        // the two fields would use a folder that is not yet constructed.
        ReadingOptionsWindowTest()
            : iniPath(FromPath(folder / "settings.ini"))
        {
        }
        // The window goes first, while the store and the prompts it was given still exist.
        ~ReadingOptionsWindowTest() override { form.reset(); }

        // Writes the options as stored texts and starts a new window on them, the way a user's
        // saved settings would reach it. It can be called again in one test; a reference from an
        // earlier call is then dangling.
        TForm1& Make(const QString& threshold, bool anyFormat, int loop, bool mergeLines = false,
            bool deskew = false)
        {
            // The old window was built on the store that is replaced further down, so it has to be
            // gone before that store is. It also cannot touch the file any more once the new texts
            // are written.
            form.reset();
            {
                // Lives only in this block, so the texts are in the file before the window's own
                // store opens it.
                QSettings writer(iniPath, QSettings::IniFormat);
                const auto flag
                    = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
                writer.setValue(QStringLiteral("System/Threshold"), threshold);
                writer.setValue(QStringLiteral("System/AnyFormat"), flag(anyFormat));
                writer.setValue(QStringLiteral("System/MergeLines"), flag(mergeLines));
                writer.setValue(QStringLiteral("System/Deskew"), flag(deskew));
                // The number of bananas, which the conversion test passes to the command as -p.
                writer.setValue(QStringLiteral("System/Loop"), QString::number(loop));
                writer.setValue(QStringLiteral("System/SaveMode"), QStringLiteral("2"));
            }
            store = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
            form = std::make_unique<TForm1>(*store, prompts);
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            return *form;
        }

        // Looks the action up by object name in the current window. The callers check results
        // straight after it, without waiting for events.
        void Trigger(const char* action) { Child<QAction>(*form, action)->trigger(); }

        // Each answer is queued before the action that asks for it, because the prompt comes up
        // during the trigger. The save is asked for even when the picture was refused, so the
        // caller can check that no file came of it.
        void OpenAndSave(const fs::path& picture, const fs::path& target)
        {
            prompts.OpenAnswers.push_back(FromPath(picture));
            Trigger("F1");
            prompts.SaveAnswers.push_back(FromPath(target));
            Trigger("F2_1");
        }

        TempFolder folder;
        QString iniPath;
        AnsweringPrompts prompts;
        // Must stay above form: fields are destroyed from the last to the first, and the window is
        // built on a reference to this store.
        std::unique_ptr<QSettings> store;
        std::unique_ptr<TForm1> form;
    };

    // Each option with 0 and 3 bananas, on a grey bitmap and a grey PNG, and the steps after the
    // trace on a skewed frame: the window's DXF file equals the command's byte for byte, or, for
    // a PNG read with bananas while the cleanup reads bitmaps only, the window says what to do.
    // The bubble tells the automatic level, and the status bar the skew, as the command's result
    // line does.
    TEST_F(ReadingOptionsWindowTest, AConversionSavesWhatTheCommandSaves)
    {
        const RasterImage grey = GreyDrawing();
        // The same grey picture goes into both formats, so only the file type differs between the
        // first two readings.
        const fs::path bitmap = folder.Write("grey.bmp", rastrel::test::BmpFile(grey, 24));
        const fs::path png = folder.Write("grey.png", rastrel::test::PngFile(grey));
        const fs::path skewed
            = folder.Write("skewed.bmp", rastrel::test::TurnedFrame(0.7, 400, 300));
        struct Reading {
            fs::path Picture;
            bool MergeLines;
            bool Deskew;
        };
        // Five readings with three thresholds, two banana counts and anyFormat off and on make 5 ×
        // 3 × 2 × 2 = 60 passes. In three of them, the PNG with 3 bananas and anyFormat off, once
        // for each threshold, the window must refuse; the other 57 are compared with the command.
        const Reading readings[] = { { bitmap, false, false }, { png, false, false },
            { skewed, true, true }, { skewed, true, false }, { skewed, false, true } };
        // Collects the saved files, equal ones counting once. If the window and the command both
        // ignored the options, every comparison would still pass, but this set would stay too
        // small for the check at the end.
        std::set<std::string> distinct;
        for (const char* threshold : { "", "auto", "40" })
            for (const int loop : { 0, 3 })
                for (const bool anyFormat : { false, true })
                    for (const Reading& r : readings) {
                        SCOPED_TRACE(testing::Message()
                            << "threshold '" << threshold << "' -p " << loop << " any " << anyFormat
                            << " " << r.Picture.filename() << " merge " << r.MergeLines
                            << " deskew " << r.Deskew);
                        // The counts of error boxes below are meant for this pass alone.
                        prompts.Calls.clear();
                        Make(Q(threshold), anyFormat, loop, r.MergeLines, r.Deskew);
                        const fs::path target = folder / "window.dxf";
                        // All passes save to the same name. A file left by the pass before could
                        // hide a save that did not happen, or look like one after a refusal.
                        // Removing a file that is not there is no error.
                        fs::remove(target);
                        OpenAndSave(r.Picture, target);
                        // All three conditions are needed: without bananas the PNG is read
                        // whatever anyFormat says, and a bitmap is read in any case.
                        if (loop != 0 && !anyFormat && r.Picture == png) {
                            // An assertion and not an expectation, since front() on an empty list
                            // below would be undefined.
                            ASSERT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
                            EXPECT_EQ(prompts.CallsOf(PromptCall::Error).front().text,
                                ErrorBoxText(Q(CleanupReadsBitmapsOnlyText)));
                            EXPECT_FALSE(fs::exists(target));
                            // With no saved file there is nothing to hold against the command, so
                            // it is not run for this pass.
                            continue;
                        }
                        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).size(), 0u);
                        // anyFormat has no counterpart among these arguments, so the passes with
                        // it on and off must both match the same command output.
                        std::vector<std::string> args { "-q", "-p", std::to_string(loop), "-o",
                            (folder / "command.dxf").string() };
                        // The empty text stands for exact black, which the command uses when the
                        // option is left out.
                        if (*threshold != '\0')
                            args.insert(args.end(), { "--threshold", threshold });
                        if (r.MergeLines)
                            args.push_back("--merge-lines");
                        if (r.Deskew)
                            args.push_back("--deskew");
                        args.push_back(r.Picture.string());
                        const auto run = rastrel::test::RunCommand(RASTREL_CLI, args);
                        // command.dxf is not removed between passes, so after a failed run the
                        // comparison could read the file of an earlier pass. The test stops here
                        // instead.
                        ASSERT_EQ(run.Status, 0) << run.Err;
                        const std::string saved = ReadText(target);
                        EXPECT_EQ(saved, ReadText(folder / "command.dxf"));
                        distinct.insert(saved);
                        const TForm1& shown = *form;
                        const QString label = Child<QLabel>(shown, "Label1")->text();
                        std::optional<int> level;
                        // The search runs for every threshold, but its result is used for "auto"
                        // alone; for the other two, level stays empty and the label must do
                        // without it.
                        if (const auto at = run.Out.find("(threshold ");
                            std::string_view(threshold) == "auto") {
                            ASSERT_NE(at, std::string::npos) << run.Out;
                            // "(threshold " is 11 characters long, so the text from at + 11 starts
                            // with the number. stoi stops at the first character that is not a
                            // digit: "97)" would give 97.
                            level = std::stoi(run.Out.substr(at + 11));
                            EXPECT_TRUE(label.contains(QStringLiteral("しきい値 %1").arg(*level)))
                                << label.toStdString();
                        }
                        EXPECT_EQ(label, ResultText(shown.Data().List.SegmentCount(), level));
                        // The result window shows the list as merged and turned.
                        EXPECT_TRUE(form->Result().StatusText().startsWith(
                            QStringLiteral("%1 本").arg(shown.Data().List.SegmentCount())));
                        // The status bar ends as the command's result line does: with the skew
                        // in its words, or with nothing when it was not asked for.
                        const QString note = Child<QLabel>(shown, "StatusNote")->text();
                        // Works both ways: the skew must be there when deskew is on and must not
                        // be there when it is off.
                        EXPECT_EQ(note.contains(QStringLiteral("(skew ")), r.Deskew)
                            << note.toStdString();
                        // An empty note has nothing to compare. That cannot hide a missing skew,
                        // as the check above already demands one when deskew is on.
                        if (!note.isEmpty()) {
                            EXPECT_TRUE(
                                QString::fromStdString(run.Out).endsWith(u' ' + note + u'\n'))
                                << run.Out << " / " << note.toStdString();
                        }
                    }
        // The options and the bananas really changed the result.
        EXPECT_GE(distinct.size(), 10u);
    }

    // Starts from the one setting in which a PNG is refused, so opening the same PNG after Cancel
    // and again after OK shows from outside which options the window is using.
    TEST_F(ReadingOptionsWindowTest, TheDialogFromTheFileMenuSetsWhatTheNextConversionUsesAndIsKept)
    {
        Make(QString(), false, 3);
        // Separators have no useful text and are listed as "-", so they keep their place when
        // items are counted from the end of the menu.
        const QStringList items = [&] {
            QStringList list;
            for (const QAction* action : Child<QMenu>(*form, "F")->actions())
                list << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return list;
        }();
        ASSERT_GE(items.size(), 2);
        EXPECT_EQ(items[items.size() - 1], Q("終了(&X)"));
        EXPECT_EQ(items[items.size() - 3], Q("読み取りの設定(&R)..."));

        // Has to be called before the trigger: the modal dialog keeps the trigger from returning,
        // and the zero timer fires inside the dialog's own event loop.
        auto answer = [](bool ok) {
            QTimer::singleShot(0, [ok] {
                auto* dialog
                    = qobject_cast<ReadingOptionsDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                // Both changes are made before the dialog is closed either way, so Cancel has
                // something to throw away.
                Child<QRadioButton>(*dialog, "RadioAuto")->click();
                Child<QCheckBox>(*dialog, "CheckAnyFormat")->setChecked(true);
                if (ok)
                    dialog->accept();
                else
                    dialog->reject();
            });
        };
        answer(false);
        Trigger("Reading1");
        const fs::path png = folder.Write("grey.png", rastrel::test::PngFile(GreyDrawing()));
        prompts.OpenAnswers.push_back(FromPath(png));
        Trigger("F1");
        // The PNG is still refused, so the changes made before reject() did not reach the window.
        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u) << "Cancel kept the options";

        answer(true);
        Trigger("Reading1");
        // Drops the calls recorded up to the refusal. The next opening must then leave exactly one
        // call, the question for the file, and no error box.
        prompts.Calls.clear();
        prompts.OpenAnswers.push_back(FromPath(png));
        Trigger("F1");
        EXPECT_TRUE(prompts.Calls.size() == 1u && prompts.CallsOf(PromptCall::Error).empty());
        // A threshold was worked out for this picture, so the automatic mode took effect too, in
        // the same window and without a restart.
        EXPECT_TRUE(form->Data().ChosenThreshold.has_value());
        form->close();
        // Looks at the stored texts themselves and not through Settings, so they must have the
        // very form that Load accepts: "auto" and "1".
        QSettings reread(iniPath, QSettings::IniFormat);
        EXPECT_EQ(
            reread.value(QStringLiteral("System/Threshold")).toString(), QStringLiteral("auto"));
        EXPECT_EQ(reread.value(QStringLiteral("System/AnyFormat")).toString(), QStringLiteral("1"));
    }

} // namespace
} // namespace rastrel::shell::test
