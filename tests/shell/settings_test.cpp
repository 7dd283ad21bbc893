// The persistent settings over a temporary INI file: the first start, the strict integer text,
// the pass count's range, a value of another type stopping the reading, and what Save writes and
// how it reports a store it cannot write.
#include "settings.h"

#include "widget_checks.h"

#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace rastrel::shell::test {
namespace {

    // Given without a trailing slash, while the defaults for OpenDir and SaveDir are expected with
    // one: Load adds it.
    const QString ProgramFolder = QStringLiteral("/opt/rastrel");

    class SettingsTest : public testing::Test {
    protected:
        // Each test has a file of its own: QSettings keeps what it read of a file for the whole
        // process, so a shared path could hand one test another test's values.
        QString Path() const { return folder.filePath(QStringLiteral("RastrelTamlow.ini")); }

        // A failed ASSERT leaves only this helper, not the test calling it. The file is closed on
        // return, so the text is on disk before a QSettings opens the path.
        void WriteFile(const QByteArray& text) const
        {
            QFile file(Path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }

        // As text: Qt writes an INI file's lines with CR LF on Windows.
        QByteArray ReadFile() const
        {
            // An EXPECT, because the ASSERT macros return without a value and do not compile in a
            // function that returns one.
            QFile file(Path());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
            return file.readAll();
        }

        // Settings loaded from the values given, each written as text under "System".
        Settings LoadText(const std::vector<std::pair<QString, QString>>& values) const
        {
            // The values go through the store instead of a hand-written file, so a text such as "
            // 12" reaches Load with its space, whatever the INI rules for quoting and trimming
            // are.
            QSettings store(Path(), QSettings::IniFormat);
            for (const auto& [name, text] : values)
                store.setValue(QStringLiteral("System/") + name, text);
            Settings settings;
            settings.Load(store, ProgramFolder);
            return settings;
        }

        QTemporaryDir folder;
    };

    // Compares the six basic fields and not the four reading options. The checks are EXPECTs, so
    // one wrong field does not hide the others.
    void ExpectFields(const Settings& s, int left, int top, int saveMode, const QString& openDir,
        const QString& saveDir, int loop)
    {
        EXPECT_EQ(s.Left, left);
        EXPECT_EQ(s.Top, top);
        EXPECT_EQ(s.SaveMode, saveMode);
        EXPECT_EQ(s.OpenDir, openDir);
        EXPECT_EQ(s.SaveDir, saveDir);
        EXPECT_EQ(s.Loop, loop);
    }

    TEST_F(SettingsTest, FirstStartGivesTheDefaultsAndSaveWritesAllTenAsText)
    {
        ASSERT_FALSE(QFile::exists(Path()));
        // A fresh object holds 203 and 118 for the position, so the zeros expected after Load
        // prove that the defaults were really assigned and not just left standing.
        Settings settings;
        {
            // The inner block ends the store's life before the file is read: QSettings writes what
            // is still pending in its destructor.
            QSettings store(Path(), QSettings::IniFormat);
            settings.Load(store, ProgramFolder);
            ExpectFields(settings, 0, 0, 1, QStringLiteral("/opt/rastrel/"),
                QStringLiteral("/opt/rastrel/"), 3);
            settings.Save(store);
        }
        const QByteArray text = ReadFile();
        EXPECT_TRUE(text.startsWith("[System]\n")) << text.constData();
        // The line breaks on both sides make each check match a whole line, so Left=0 cannot be
        // satisfied by Left=01. For the first key the leading break is the one after the group's
        // header.
        for (const char* line : { "\nLeft=0\n", "\nTop=0\n", "\nSaveMode=1\n",
                 "\nOpenDir=/opt/rastrel/\n", "\nSaveDir=/opt/rastrel/\n", "\nLoop=3\n",
                 "\nThreshold=\n", "\nAnyFormat=0\n", "\nMergeLines=0\n", "\nDeskew=0\n" })
            EXPECT_TRUE(text.contains(line)) << line << " in\n" << text.constData();

        QSettings reread(Path(), QSettings::IniFormat);
        // Within the group childKeys gives the bare names, and the count catches a key that Save
        // adds or drops. Text is required throughout because Load refuses a value of another type.
        reread.beginGroup(QStringLiteral("System"));
        EXPECT_EQ(reread.childKeys().size(), 10);
        for (const QString& name : reread.childKeys())
            EXPECT_EQ(reread.value(name).typeId(), QMetaType::QString) << name.toStdString();
    }

    TEST_F(SettingsTest, ProgramFolderGetsOneTrailingSlash)
    {
        for (const QString& programFolder :
            { QStringLiteral("/opt/rastrel"), QStringLiteral("/opt/rastrel/") }) {
            // Nothing is saved in either round, so both find an empty store and take the folders
            // from the argument, once without its slash and once with it.
            QSettings store(Path(), QSettings::IniFormat);
            Settings settings;
            settings.Load(store, programFolder);
            EXPECT_EQ(settings.OpenDir, QStringLiteral("/opt/rastrel/"));
            EXPECT_EQ(settings.SaveDir, QStringLiteral("/opt/rastrel/"));
        }
    }

    TEST_F(SettingsTest, StoredValuesAreReadBack)
    {
        // The quotes around SaveDir matter: QSettings splits an unquoted value at its commas and
        // would return a string list, which is a type Load rejects. Negative positions are valid,
        // as Left shows.
        WriteFile("[System]\nLeft=-40\nTop=1200\nSaveMode=2\nOpenDir=/home/u/scans/\n"
                  "SaveDir=\"/home/u/図面, 旧/\"\nLoop=16\n");
        QSettings store(Path(), QSettings::IniFormat);
        Settings settings;
        settings.Load(store, ProgramFolder);
        ExpectFields(settings, -40, 1200, 2, QStringLiteral("/home/u/scans/"),
            QStringLiteral("/home/u/図面, 旧/"), 16);
    }

    TEST_F(SettingsTest, IntegerTextIsAnOptionalSignAndDecimalDigitsInInt32)
    {
        struct Case {
            QString Text;
            int Left;
        };
        // The limits of a 32-bit integer are accepted and the numbers one beyond them are not. The
        // lowest value is written as a subtraction because 2147483648 does not fit an int. Leading
        // zeros do not mean octal, so 007 is 7, and digits of other scripts are refused although
        // QChar::isDigit accepts them.
        const std::vector<Case> cases {
            { QStringLiteral("203"), 203 }, { QStringLiteral("+7"), 7 },
            { QStringLiteral("-5"), -5 }, { QStringLiteral("007"), 7 },
            { QStringLiteral("2147483647"), 2147483647 },
            { QStringLiteral("-2147483648"), -2147483647 - 1 },
            // Everything else falls back to the default 0.
            { QStringLiteral("2147483648"), 0 }, { QStringLiteral("-2147483649"), 0 },
            { QStringLiteral("99999999999999999999"), 0 }, { QString(), 0 },
            { QStringLiteral("-"), 0 }, { QStringLiteral("+"), 0 }, { QStringLiteral("abc"), 0 },
            { QStringLiteral("12abc"), 0 }, { QStringLiteral(" 12"), 0 },
            { QStringLiteral("12 "), 0 }, { QStringLiteral("1.5"), 0 },
            { QStringLiteral("1e3"), 0 }, { QStringLiteral("0x10"), 0 },
            { QStringLiteral("$10"), 0 }, { QStringLiteral("--1"), 0 },
            { QStringLiteral("１２"), 0 }, // full-width digits
            { QStringLiteral("١٢"), 0 }, // Arabic-Indic digits
        };
        // The cases share the test's one file. Each overwrites Left before Load reads it, so no
        // case sees the value of the one before.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Text.toStdString());
            EXPECT_EQ(LoadText({ { QStringLiteral("Left"), c.Text } }).Left, c.Left);
        }
    }

    TEST_F(SettingsTest, LoopFallsBackToThreeAndIsBroughtIntoRange)
    {
        struct Case {
            const char* File;
            int Loop;
        };
        // Two rules meet here. Text that is no integer, or a missing key, gives the default 3; a
        // valid integer outside 0 to 16 is moved to the nearer end, so 40 gives 16 and -3 gives 0.
        // The lowest int still parses, so it ends at 0 and not at 3.
        const std::vector<Case> cases {
            { "[System]\nLoop=abc\n", 3 }, { "[System]\nLoop=\n", 3 },
            { "[System]\nLoop=40\n", 16 }, { "[System]\nLoop=17\n", 16 },
            { "[System]\nLoop=16\n", 16 }, { "[System]\nLoop=0\n", 0 },
            { "[System]\nLoop=-3\n", 0 }, { "[System]\nLoop=-2147483648\n", 0 },
            { "[System]\nLoop=7\n", 7 }, { "[Other]\nLoop=7\n", 3 }, // outside the group
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.File);
            // These cases write the file behind QSettings' back, so each needs a path of its own:
            // with a shared one, the values kept from the previous case could come back.
            QTemporaryDir own;
            const QString path = own.filePath(QStringLiteral("s.ini"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.File);
            // Closing flushes the buffered text; a QSettings opened before that could find an
            // empty file.
            file.close();
            QSettings store(path, QSettings::IniFormat);
            Settings settings;
            settings.Load(store, ProgramFolder);
            EXPECT_EQ(settings.Loop, c.Loop);
        }
    }

    TEST(SettingsInitialState, IsTheDesignedStateNotTheDefaults)
    {
        // Position, mode and folders differ from what Load sets for missing keys (0, 0, 1 and the
        // program folder); the pass count is 3 in both. The tests below use the difference to tell
        // a field that was never read from one that got its default.
        ExpectFields(Settings {}, 203, 118, 0, QString(), QString(), 3);
    }

    // A value of another type at each place in the reading order: the fields before it are read,
    // it and the ones after it keep the designed initial state.
    TEST_F(SettingsTest, ValueOfAnotherTypeStopsTheReadingThere)
    {
        // Must list the keys in the order in which Load reads them, since the checks below use a
        // key's index to decide which fields were filled.
        const std::vector<QString> order { QStringLiteral("Left"), QStringLiteral("Top"),
            QStringLiteral("SaveMode"), QStringLiteral("OpenDir"), QStringLiteral("SaveDir"),
            QStringLiteral("Loop") };
        // Each text differs from the field's initial state and from its default, so a match proves
        // that the stored value was read.
        const std::vector<QString> stored { QStringLiteral("11"), QStringLiteral("22"),
            QStringLiteral("3"), QStringLiteral("/in/"), QStringLiteral("/out/"),
            QStringLiteral("9") };
        // What a registry DWORD, a binary value or an encoded INI entry reads as.
        const std::vector<QVariant> otherKinds { QVariant(QRect(1, 2, 3, 4)),
            QVariant(QByteArray("1")), QVariant(5), QVariant(QStringList { QStringLiteral("1") }) };
        // Six places times four kinds make 24 rounds, each with its own folder, so that no round
        // meets values kept from another.
        for (std::size_t bad = 0; bad < order.size(); ++bad) {
            for (const QVariant& other : otherKinds) {
                SCOPED_TRACE(
                    testing::Message() << order[bad].toStdString() << " as " << other.typeName());
                QTemporaryDir own;
                QSettings store(own.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
                store.beginGroup(QStringLiteral("System"));
                // All six keys are present and only the one under test has the wrong type, so a
                // field that keeps its initial state can be explained only by the reading having
                // stopped.
                for (std::size_t i = 0; i < order.size(); ++i)
                    store.setValue(order[i], i == bad ? other : QVariant(stored[i]));
                store.endGroup();

                // Declared outside the try block so that the half-filled object can be examined
                // after the exception.
                Settings settings;
                // A try block and not EXPECT_THROW, because the message is checked too: it has to
                // name the offending key.
                try {
                    settings.Load(store, ProgramFolder);
                    ADD_FAILURE() << "no SettingsTypeError";
                } catch (const SettingsTypeError& error) {
                    EXPECT_EQ(QString::fromUtf8(error.what()),
                        QStringLiteral("'%1' のデータ型が不正です").arg(order[bad]));
                }
                // Load works inside the System group and must leave it even when it throws;
                // otherwise the caller's next keys would land in that group.
                EXPECT_EQ(store.group(), QString()) << "the caller's group is restored";
                const Settings designed;
                // With bad at 2, for example, Left is 11 and Top is 22, while SaveMode, the
                // folders and Loop keep their initial state.
                EXPECT_EQ(settings.Left, bad > 0 ? 11 : designed.Left);
                EXPECT_EQ(settings.Top, bad > 1 ? 22 : designed.Top);
                EXPECT_EQ(settings.SaveMode, bad > 2 ? 3 : designed.SaveMode);
                EXPECT_EQ(settings.OpenDir, bad > 3 ? QStringLiteral("/in/") : designed.OpenDir);
                EXPECT_EQ(settings.SaveDir, bad > 4 ? QStringLiteral("/out/") : designed.SaveDir);
                // Loop is the last key read, so in each round it is either the bad value itself or
                // behind it, and the stored 9 never arrives.
                EXPECT_EQ(settings.Loop, designed.Loop);
            }
        }
    }

    TEST_F(SettingsTest, EncodedEntryInTheFileIsAnotherType)
    {
        // QSettings decodes the @Rect entry to a QRect, so even a text file can yield a value that
        // is no string. Loop=5 comes after it and is not read, hence the 3 below.
        WriteFile("[System]\nLeft=7\nTop=8\nSaveMode=@Rect(1 2 3 4)\nLoop=5\n");
        QSettings store(Path(), QSettings::IniFormat);
        Settings settings;
        EXPECT_THROW(settings.Load(store, ProgramFolder), SettingsTypeError);
        ExpectFields(settings, 7, 8, 0, QString(), QString(), 3);

        // The close step then writes text over it, and the next start reads cleanly.
        settings.Save(store);
        QSettings next(Path(), QSettings::IniFormat);
        Settings again;
        again.Load(next, ProgramFolder);
        // The folders come back empty and not as the program folder: a key stored with empty text
        // counts as a value, and only a missing key gets the default. Loop is 3 because Save
        // replaced the 5 in the file.
        ExpectFields(again, 7, 8, 0, QString(), QString(), 3);
    }

    TEST_F(SettingsTest, SaveWritesEveryValueAsItsText)
    {
        Settings settings;
        settings.Left = -20;
        settings.Top = 3000;
        settings.SaveMode = 2;
        settings.OpenDir = QStringLiteral("C:/図面/");
        // A null string is written as an empty value. It reads back as empty, and Qt treats null
        // and empty strings as equal in the comparison below.
        settings.SaveDir = QString();
        settings.Loop = 16;
        {
            QSettings store(Path(), QSettings::IniFormat);
            settings.Save(store);
        }
        const QByteArray text = ReadFile();
        // The folder's Japanese characters are expected as plain UTF-8 in the file, not as escape
        // sequences.
        for (const char* line : { "\nLeft=-20\n", "\nTop=3000\n", "\nSaveMode=2\n",
                 "\nOpenDir=C:/図面/\n", "\nSaveDir=\n", "\nLoop=16\n" })
            EXPECT_TRUE(text.contains(line)) << line << " in\n" << text.constData();

        QSettings store(Path(), QSettings::IniFormat);
        Settings reread;
        reread.Load(store, ProgramFolder);
        ExpectFields(reread, -20, 3000, 2, QStringLiteral("C:/図面/"), QString(), 16);
    }

    TEST_F(SettingsTest, SaveReportsAStoreItCannotWrite)
    {
        // A folder that is a plain file cannot hold the settings file, whoever runs the test.
        WriteFile("not a folder");
        const QString unreachable = Path() + QStringLiteral("/Kestrum/RastrelTamlow.ini");
        QSettings store(unreachable, QSettings::IniFormat);
        Settings settings;
        // Loading from a path that cannot exist is no error: it acts like a first start. The
        // failure has to appear only on saving.
        settings.Load(store, ProgramFolder);
        // QSettings throws nothing itself and tells of a failed write only through its status, so
        // Save has to turn that into an exception before it returns. The message ends with the
        // path.
        try {
            settings.Save(store);
            ADD_FAILURE() << "no error reported";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                QStringLiteral("設定を保存できませんでした: ") + unreachable);
        }
    }

    TEST_F(SettingsTest, SaveOverAFileWithUnparsableLinesWritesCleanlyWithoutAWord)
    {
        // The good line comes before the broken ones and is still read. QSettings can flag a
        // format error for such a file, and Save must not mistake that for a failed write.
        WriteFile("[System]\nLeft=1\n[[[\nnot a line of ours\n=\n");
        {
            QSettings store(Path(), QSettings::IniFormat);
            Settings settings;
            settings.Load(store, ProgramFolder);
            EXPECT_EQ(settings.Left, 1);
            settings.Left = 55;
            EXPECT_NO_THROW(settings.Save(store));
        }
        const QByteArray text = ReadFile();
        EXPECT_TRUE(text.contains("\nLeft=55\n")) << text.constData();
        // Saving rewrites the file from the parsed keys, so the broken lines are gone and the next
        // store opens without an error.
        EXPECT_FALSE(text.contains("[[[")) << text.constData();
        QSettings next(Path(), QSettings::IniFormat);
        Settings again;
        again.Load(next, ProgramFolder);
        EXPECT_EQ(next.status(), QSettings::NoError);
        EXPECT_EQ(again.Left, 55);
    }

#ifdef Q_OS_WIN
    // The program's own store on Windows is the registry (QSettings' native format under the
    // user's key), not a file: every value goes in as a REG_SZ string, and one written as a DWORD
    // (what a registry editor makes of a number) is another type. A key of the tests' own.
    class RegistrySettingsTest : public testing::Test {
    protected:
        static QString Key()
        {
            return QStringLiteral("HKEY_CURRENT_USER\\Software\\Kestrum\\RastrelTamlowTest");
        }
        // Cleared before the test as well as after it, because the registry outlives the process
        // and a run that was cut short may have left values behind. The temporary store writes the
        // change when it is destroyed at the end of the statement.
        void SetUp() override { QSettings(Key(), QSettings::NativeFormat).clear(); }
        void TearDown() override { QSettings(Key(), QSettings::NativeFormat).clear(); }
    };

    TEST_F(RegistrySettingsTest, ValuesAreStringsAndADwordIsAnotherType)
    {
        Settings written;
        written.Left = -20;
        written.SaveMode = 2;
        written.OpenDir = QStringLiteral("C:/図面 フォルダ/");
        {
            QSettings store(Key(), QSettings::NativeFormat);
            written.Save(store);
        }
        QSettings store(Key(), QSettings::NativeFormat);
        store.beginGroup(QStringLiteral("System"));
        // The six values and the four of the reading options.
        EXPECT_EQ(store.childKeys().size(), 10);
        for (const QString& name : store.childKeys())
            EXPECT_EQ(store.value(name).typeId(), QMetaType::QString) << name.toStdString();
        EXPECT_EQ(store.value(QStringLiteral("Left")).toString(), QStringLiteral("-20"));
        EXPECT_EQ(store.value(QStringLiteral("OpenDir")).toString(), written.OpenDir);
        // Stored as an int, which the native format writes as a DWORD. Loop is read last, so the
        // other values must still arrive.
        store.setValue(QStringLiteral("Loop"), 5);
        // The group is closed before Load, which enters System itself; left open, the two would
        // nest and Load would find no values.
        store.endGroup();
        store.sync();

        Settings read;
        try {
            read.Load(store, ProgramFolder);
            ADD_FAILURE() << "no SettingsTypeError";
        } catch (const SettingsTypeError& error) {
            EXPECT_STREQ(error.what(), "'Loop' のデータ型が不正です");
        }
        EXPECT_EQ(read.SaveMode, 2);
        EXPECT_EQ(read.OpenDir, written.OpenDir);
        // The initial 3, not the stored 5: the reading stopped at this key.
        EXPECT_EQ(read.Loop, 3);
    }
#endif

} // namespace
} // namespace rastrel::shell::test
