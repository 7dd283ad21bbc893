// The reading options: their two stored values and what a bad text gives, the dialog that shows
// and changes them from the file menu, and their effect: with each option a conversion in the
// window saves the very bytes `rastrel --threshold … -p N` writes, and a picture that is not a
// bitmap, read with bananas while the cleanup reads bitmaps only, is refused with what to do.
#include "reading_options.h"
#include "settings.h"
#include "tform1.h"

#include "answering_prompts.h"
#include "main_window_rules.h"
#include "widget_checks.h"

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

#include <random>
#include <set>
#include <string_view>

namespace rastrel::shell::test {
namespace {

    using rastrel::test::ReadText;
    using rastrel::test::TempFolder;
    namespace fs = std::filesystem;

    QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

    // Line work in greys: black, dark greys and light noise, so that exact black, a level and
    // the automatic level each find other ink.
    RasterImage GreyDrawing()
    {
        std::mt19937 rng(5);
        RasterImage picture = rastrel::test::RandomPicture(rng, 160, 120);
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) {
                std::uint8_t* px = picture.Row(y) + 3 * x;
                const auto grey = static_cast<std::uint8_t>((px[0] + px[1] + px[2]) / 3);
                px[0] = px[1] = px[2] = grey;
            }
        return picture;
    }

    TEST(ReadingSettings, StoredTextsGiveTheirOptionsAndBadTextsTheDefaults)
    {
        struct Case {
            const char* Threshold;
            const char* AnyFormat;
            ThresholdMode Mode;
            int Level;
            bool Any;
        };
        const Case cases[] = {
            { nullptr, nullptr, ThresholdMode::ExactBlack, 0, false },
            { "", "0", ThresholdMode::ExactBlack, 0, false },
            { "auto", "1", ThresholdMode::Auto, 0, true },
            { "AUTO", "1", ThresholdMode::Auto, 0, true },
            { "0", "0", ThresholdMode::Level, 0, false },
            { "255", "1", ThresholdMode::Level, 255, true },
            { "160", "1", ThresholdMode::Level, 160, true },
            // Bad texts: exact black and "0".
            { "256", "2", ThresholdMode::ExactBlack, 0, false },
            { "-1", "yes", ThresholdMode::ExactBlack, 0, false },
            { " 12", " 1", ThresholdMode::ExactBlack, 0, false },
            { "+12", "true", ThresholdMode::ExactBlack, 0, false },
            { "1.5", "01", ThresholdMode::ExactBlack, 0, false },
            { "automatic", "", ThresholdMode::ExactBlack, 0, false },
            { "１２", "１", ThresholdMode::ExactBlack, 0, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.Threshold ? c.Threshold : "(missing)") << " / "
                                            << (c.AnyFormat ? c.AnyFormat : "(missing)"));
            QTemporaryDir own;
            QSettings store(own.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
            if (c.Threshold)
                store.setValue(QStringLiteral("System/Threshold"), Q(c.Threshold));
            if (c.AnyFormat)
                store.setValue(QStringLiteral("System/AnyFormat"), Q(c.AnyFormat));
            Settings settings;
            settings.Load(store, QStringLiteral("/opt/rastrel"));
            EXPECT_EQ(settings.Threshold.Mode, c.Mode);
            if (c.Mode == ThresholdMode::Level) {
                EXPECT_EQ(settings.Threshold.Level, c.Level);
            }
            EXPECT_EQ(settings.AnyFormat, c.Any);
        }
    }

    TEST(ReadingSettings, AreWrittenAsTextBesideTheSix)
    {
        struct Case {
            InkThreshold Threshold;
            bool AnyFormat;
            const char* Text;
            const char* Any;
        };
        for (const Case& c :
            { Case { {}, false, "", "0" }, Case { { ThresholdMode::Auto }, true, "auto", "1" },
                Case { { ThresholdMode::Level, 7 }, false, "7", "0" } }) {
            SCOPED_TRACE(c.Text);
            QTemporaryDir own;
            const QString path = own.filePath(QStringLiteral("s.ini"));
            Settings settings;
            settings.Threshold = c.Threshold;
            settings.AnyFormat = c.AnyFormat;
            {
                QSettings store(path, QSettings::IniFormat);
                settings.Save(store);
            }
            QSettings reread(path, QSettings::IniFormat);
            reread.beginGroup(QStringLiteral("System"));
            EXPECT_EQ(reread.childKeys().size(), 8);
            EXPECT_EQ(reread.value(QStringLiteral("Threshold")).typeId(), QMetaType::QString);
            EXPECT_EQ(reread.value(QStringLiteral("Threshold")).toString(), Q(c.Text));
            EXPECT_EQ(reread.value(QStringLiteral("AnyFormat")).toString(), Q(c.Any));
        }
    }

    TEST(ReadingOptionsDialogTest, ShowsTheOptionsAndGivesWhatIsChosen)
    {
        QWidget main;
        main.resize(383, 250);
        struct Case {
            ReadingOptions Now;
            const char* Checked;
            int ShownLevel;
        };
        for (const Case& c : { Case { {}, "RadioBlack", 128 },
                 Case { { { ThresholdMode::Auto }, true }, "RadioAuto", 128 },
                 Case { { { ThresholdMode::Level, 90 }, false }, "RadioLevel", 90 } }) {
            SCOPED_TRACE(c.Checked);
            ReadingOptionsDialog dialog(main, c.Now);
            EXPECT_EQ(dialog.windowTitle(), Q("読み取りの設定"));
            EXPECT_TRUE(Child<QRadioButton>(dialog, c.Checked)->isChecked());
            EXPECT_EQ(Child<QSpinBox>(dialog, "SpinLevel")->value(), c.ShownLevel);
            EXPECT_EQ(Child<QSpinBox>(dialog, "SpinLevel")->isEnabled(),
                c.Now.Threshold.Mode == ThresholdMode::Level);
            EXPECT_EQ(Child<QCheckBox>(dialog, "CheckAnyFormat")->isChecked(), c.Now.AnyFormat);
            const ReadingOptions same = dialog.Chosen();
            EXPECT_EQ(same.Threshold.Mode, c.Now.Threshold.Mode);
            EXPECT_EQ(same.AnyFormat, c.Now.AnyFormat);
        }
        ReadingOptionsDialog dialog(main, {});
        const struct {
            const char* Name;
            const char* Text;
        } texts[]
            = { { "RadioBlack", "真っ黒だけ" }, { "RadioAuto", "自動" }, { "RadioLevel", "明るさ" },
                  { "CheckAnyFormat", "バナナを使うときもビットマップ以外の画像を読む" } };
        for (const auto& t : texts) {
            auto* button = Child<QAbstractButton>(dialog, t.Name);
            EXPECT_EQ(button->text(), Q(t.Text));
            EXPECT_GE(button->width(), button->sizeHint().width()) << t.Name << " is not cut";
        }
        Child<QRadioButton>(dialog, "RadioLevel")->click();
        EXPECT_TRUE(Child<QSpinBox>(dialog, "SpinLevel")->isEnabled());
        Child<QSpinBox>(dialog, "SpinLevel")->setValue(200);
        Child<QCheckBox>(dialog, "CheckAnyFormat")->click();
        const ReadingOptions chosen = dialog.Chosen();
        EXPECT_EQ(chosen.Threshold.Mode, ThresholdMode::Level);
        EXPECT_EQ(chosen.Threshold.Level, 200);
        EXPECT_TRUE(chosen.AnyFormat);
    }

    class ReadingOptionsWindowTest : public testing::Test {
    protected:
        ReadingOptionsWindowTest()
            : iniPath(FromPath(folder / "settings.ini"))
        {
        }
        ~ReadingOptionsWindowTest() override { form.reset(); }

        TForm1& Make(const QString& threshold, bool anyFormat, int loop)
        {
            form.reset();
            {
                QSettings writer(iniPath, QSettings::IniFormat);
                writer.setValue(QStringLiteral("System/Threshold"), threshold);
                writer.setValue(QStringLiteral("System/AnyFormat"),
                    anyFormat ? QStringLiteral("1") : QStringLiteral("0"));
                writer.setValue(QStringLiteral("System/Loop"), QString::number(loop));
                writer.setValue(QStringLiteral("System/SaveMode"), QStringLiteral("2"));
            }
            store = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
            form = std::make_unique<TForm1>(*store, prompts);
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            return *form;
        }

        void Trigger(const char* action) { Child<QAction>(*form, action)->trigger(); }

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
        std::unique_ptr<QSettings> store;
        std::unique_ptr<TForm1> form;
    };

    // Each option with 0 and 3 bananas, on a grey bitmap and a grey PNG: the window's DXF file
    // equals the command's byte for byte, or, for a PNG read with bananas while the cleanup
    // reads bitmaps only, the window says what to do.
    TEST_F(ReadingOptionsWindowTest, AConversionSavesWhatTheCommandSaves)
    {
        const RasterImage grey = GreyDrawing();
        const fs::path bitmap = folder.Write("grey.bmp", rastrel::test::BmpFile(grey, 24));
        const fs::path png = folder.Write("grey.png", rastrel::test::PngFile(grey));
        std::set<std::string> distinct;
        for (const char* threshold : { "", "auto", "40" })
            for (const int loop : { 0, 3 })
                for (const bool anyFormat : { false, true })
                    for (const fs::path& picture : { bitmap, png }) {
                        SCOPED_TRACE(testing::Message()
                            << "threshold '" << threshold << "' -p " << loop << " any " << anyFormat
                            << " " << picture.filename());
                        prompts.Calls.clear();
                        Make(Q(threshold), anyFormat, loop);
                        const fs::path target = folder / "window.dxf";
                        fs::remove(target);
                        OpenAndSave(picture, target);
                        if (loop != 0 && !anyFormat && picture == png) {
                            ASSERT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
                            EXPECT_EQ(prompts.CallsOf(PromptCall::Error).front().text,
                                ErrorBoxText(Q(CleanupReadsBitmapsOnlyText)));
                            EXPECT_FALSE(fs::exists(target));
                            continue;
                        }
                        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).size(), 0u);
                        std::vector<std::string> args { "-q", "-p", std::to_string(loop), "-o",
                            (folder / "command.dxf").string() };
                        if (*threshold != '\0')
                            args.insert(args.end(), { "--threshold", threshold });
                        args.push_back(picture.string());
                        const auto run = rastrel::test::RunCommand(RASTREL_CLI, args);
                        ASSERT_EQ(run.Status, 0) << run.Err;
                        const std::string saved = ReadText(target);
                        EXPECT_EQ(saved, ReadText(folder / "command.dxf"));
                        distinct.insert(saved);
                        // The automatic level is told in the bubble, as the command prints it.
                        const QString label = Child<QLabel>(*form, "Label1")->text();
                        const auto at = run.Out.find("(threshold ");
                        if (std::string_view(threshold) == "auto") {
                            ASSERT_NE(at, std::string::npos) << run.Out;
                            const int level = std::stoi(run.Out.substr(at + 11));
                            EXPECT_EQ(label, ResultText(form->Data().List.SegmentCount(), level));
                            EXPECT_TRUE(label.endsWith(QStringLiteral("しきい値 %1").arg(level)));
                        } else {
                            EXPECT_EQ(label, SegmentCountText(form->Data().List.SegmentCount()));
                        }
                    }
        // The options and the bananas really changed the result.
        EXPECT_GE(distinct.size(), 6u);
    }

    TEST_F(ReadingOptionsWindowTest, TheDialogFromTheFileMenuSetsWhatTheNextConversionUsesAndIsKept)
    {
        Make(QString(), false, 3);
        const QStringList items = [&] {
            QStringList list;
            for (const QAction* action : Child<QMenu>(*form, "F")->actions())
                list << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return list;
        }();
        ASSERT_GE(items.size(), 2);
        EXPECT_EQ(items[items.size() - 1], Q("終了(&X)"));
        EXPECT_EQ(items[items.size() - 3], Q("読み取りの設定(&R)..."));

        auto answer = [](bool ok) {
            QTimer::singleShot(0, [ok] {
                auto* dialog
                    = qobject_cast<ReadingOptionsDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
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
        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u) << "Cancel kept the options";

        answer(true);
        Trigger("Reading1");
        prompts.Calls.clear();
        prompts.OpenAnswers.push_back(FromPath(png));
        Trigger("F1");
        EXPECT_TRUE(prompts.Calls.size() == 1u && prompts.CallsOf(PromptCall::Error).empty());
        EXPECT_TRUE(form->Data().ChosenThreshold.has_value());
        form->close();
        QSettings reread(iniPath, QSettings::IniFormat);
        EXPECT_EQ(
            reread.value(QStringLiteral("System/Threshold")).toString(), QStringLiteral("auto"));
        EXPECT_EQ(reread.value(QStringLiteral("System/AnyFormat")).toString(), QStringLiteral("1"));
    }

} // namespace
} // namespace rastrel::shell::test
