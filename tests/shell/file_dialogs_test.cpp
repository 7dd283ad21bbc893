// The real Qt dialogs and boxes of the program: the open dialog's file types and picture preview,
// the save dialog's proposal, its rewriting of the name when another type is picked, its overwrite
// question and missing-folder refusal, and the message boxes' titles, icons and answers. Dialogs
// are shown without blocking and driven through their own widgets.
#include "qt_prompts.h"

#include "file_dialog_look.h"

#include "main_window_rules.h"
#include "picture_preview.h"
#include "widget_checks.h"

#include "formats/picture_formats.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/temp_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace rastrel::shell::test {
namespace {

    using rastrel::test::BitmapBuilder;
    using rastrel::test::TempFolder;
    namespace fs = std::filesystem;

    // Decodes by UTF-8 whatever the locale, so the Japanese texts and the "×" in the expected
    // strings compare character for character with what the widgets show.
    QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

    // Resolves links and relative parts, so two spellings of one folder compare equal. The path
    // has to exist: canonicalFilePath() gives an empty string for a missing one, and two missing
    // paths would then match.
    QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

    // Runs `act` on the next modal box or dialog once it is up, from inside its own event loop.
    void WhenModalShows(std::function<void(QWidget*)> act)
    {
        // The timer has no parent and deletes itself once it has acted. Call this before the code
        // that opens the modal, since that code blocks in its own event loop and the timer has to
        // be running by then.
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
            QWidget* modal = QApplication::activeModalWidget();
            // A tick that finds nothing on screen yet just returns, and the next one comes 5 ms
            // later.
            if (modal == nullptr || !modal->isVisible())
                return;
            // Stopped before acting, because `act` may run a nested event loop in which another
            // tick would call it a second time.
            poll->stop();
            // Not a plain delete: this runs inside the timer's own signal, and the connection
            // holds the lambda with `act`. Deferred deletion keeps both alive until the call has
            // returned.
            poll->deleteLater();
            act(modal);
        });
        poll->start();
    }

    // Gives null both for a widget that is no message box and for a box without that button, so a
    // caller checks one pointer before clicking.
    QAbstractButton* BoxButton(QWidget* box, QMessageBox::StandardButton which)
    {
        auto* messageBox = qobject_cast<QMessageBox*>(box);
        return messageBox != nullptr ? messageBox->button(which) : nullptr;
    }

    // What the dialog's Open or Save button does (QFileDialog keeps accept() protected).
    void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

    // Finds the line edit by the object name Qt gives it in its own widget dialog. A native system
    // dialog has no such child, so these helpers depend on DontUseNativeDialog. The dialog keeps
    // ownership of the result.
    QLineEdit* NameBox(const QFileDialog& dialog)
    {
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    // Like NameBox, goes by Qt's internal object name; a null here means that Qt's own dialog
    // layout is not in use.
    QComboBox* TypeBox(const QFileDialog& dialog)
    {
        return dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    }

    std::vector<std::uint8_t> Bitmap(int width, int height, int bitCount)
    {
        // Only 1-bit pixels need a palette here: index 0 is white and index 1 is black. The 24-bit
        // pictures carry their colours in the pixels.
        BitmapBuilder builder(width, height, bitCount);
        if (bitCount == 1)
            builder.Palette({ White, Black });
        return builder.Build();
    }

    // A 1-bit bitmap of more pixels than a preview decodes, made from its header and a zero pixel
    // block (the builder would hold every pixel as a word).
    std::vector<std::uint8_t> LargeBitmap(int width, int height)
    {
        // The row length in bytes, with the padding the raster uses. At 9000 columns of 1 bit a
        // row takes at least 1125 bytes, so 8000 rows come to 9 MB or more.
        const std::size_t stride = RasterImage::StrideFor(width, 1);
        // The builder starts at 8 x 8 to keep its own pixel store small; the header fields are
        // then set to the real size. Width, height and image size must agree with the block handed
        // to PixelData. Zero bits are index 0, so the whole picture is white.
        return BitmapBuilder(8, 8, 1)
            .Palette({ White, Black })
            .PixelData(std::vector<std::uint8_t>(stride * std::size_t(height)))
            .Set(rastrel::test::BitmapField::Width, width)
            .Set(rastrel::test::BitmapField::Height, height)
            .Set(rastrel::test::BitmapField::ImageSize, std::int64_t(stride) * height)
            .Build();
    }

    // ---- Open dialog ----

    class OpenDialogTest : public testing::Test {
    protected:
        // Makes the dialog but leaves it hidden, so that a test can first write its files into the
        // folder and then call Show().
        OpenDialogTest()
        {
            request.Folder = FromPath(folder.Path());
            request.Types = OpenFileTypes(PictureFileFilter());
            dialog = MakeOpenDialog(nullptr, request);
        }

        // Waits until the window is exposed, because key clicks and visibility checks need a
        // window that is really up. The ASSERT leaves this function only; the calling test carries
        // on after the recorded failure.
        void Show()
        {
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        }

        // Declared before the dialog and so destroyed after it: the folder is still there while
        // the dialog, which watches it, is taken down.
        TempFolder folder;
        OpenRequest request;
        std::unique_ptr<QFileDialog> dialog;
    };

    // Takes its expected values from PictureFileFilter() and not from literals, so a new picture
    // format needs no change here as long as the dialog keeps the order and texts of the entries.
    TEST_F(OpenDialogTest, OffersEveryPictureFormatWithTheRegistrysTextsAndPatterns)
    {
        Show();
        QStringList labels;
        for (const FilterEntry& entry : PictureFileFilter().Entries)
            labels << QString::fromUtf8(entry.Label);
        // The steps below use the first entry and move on to the second, so a nearly empty list
        // would make them meaningless.
        ASSERT_GT(labels.size(), 2);
        EXPECT_TRUE(labels.front().contains(u';')) << "the first entry lists several patterns";
        EXPECT_EQ(FileTypeTexts(*dialog), labels);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(Canonical(dialog->directory().absolutePath()), Canonical(request.Folder));

        // The folder view filters by the patterns of the selected type, each one on its own.
        auto* model = dialog->findChild<QFileSystemModel*>();
        // The model belongs to Qt's widget dialog. Its name filters decide which files are listed,
        // whatever the type box says, so they are checked apart from the labels.
        ASSERT_NE(model, nullptr);
        const FileFilter filter = PictureFileFilter();
        QStringList all;
        for (const std::string& pattern : filter.Entries.front().Patterns)
            all << QString::fromStdString(pattern);
        EXPECT_EQ(model->nameFilters(), all);
        // A key press is used because QComboBox emits activated() for a user's choice but not for
        // setCurrentIndex(), and the dialog changes its filter on that signal. One Down goes from
        // entry 0 to entry 1.
        TypeBox(*dialog)->setFocus();
        QTest::keyClick(TypeBox(*dialog), Qt::Key_Down);
        EXPECT_EQ(model->nameFilters(), request.Types[1].Patterns);
    }

    // Runs the preview through pictures that are shown, described without an image, or refused, in
    // one dialog, so that leftovers of one file would show up in the next case.
    TEST_F(OpenDialogTest, PreviewShowsThePictureUnderTheCursorByOurDecoders)
    {
        const fs::path small = folder.Write("small.bmp", Bitmap(200, 100, 24));
        const fs::path large = folder.Write("large.bmp", LargeBitmap(9000, 8000));
        const std::vector<std::uint8_t> text { 'h', 'e', 'l', 'l', 'o' };
        const fs::path notPicture = folder.Write("notes.bmp", text);
        const fs::path unknown = folder.Write("notes.txt", text);
        // A long file of a small picture: only what the picture needs is read (a sparse file, so
        // the test writes almost nothing).
        const fs::path huge = folder.Write("huge.bmp", Bitmap(8, 8, 1));
        // 40 << 20 is 41,943,040 bytes, which is 40 MB, while the picture itself is 8 x 8. The
        // case below still expects its pixels and its facts.
        fs::resize_file(huge, std::uintmax_t { 40 } << 20);
        // An icon is read whole for its facts: a long one is left alone.
        const fs::path hugeIcon = folder.Write("huge.ico", rastrel::test::IconFile(1));
        // The same 40 MB as the bitmap, but here the expected text gives just the size of the
        // file.
        fs::resize_file(hugeIcon, std::uintmax_t { 40 } << 20);
        Show();
        auto* pane = dialog->findChild<QWidget*>(QStringLiteral("PicturePreview"));
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->isVisible());
        auto* picture = pane->findChild<QLabel*>(QStringLiteral("PreviewPicture"));
        auto* facts = pane->findChild<QLabel*>(QStringLiteral("PreviewText"));
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(facts, nullptr);

        struct Case {
            fs::path File;
            QSize Shown; // empty: no picture
            const char* Text;
        };
        // A 200 x 100 picture fits the 160-pixel side at a factor of 0.8, giving 160 x 80; an 8 x
        // 8 one is not enlarged. The 9000 x 8000 bitmap has 72 million pixels and gets facts
        // without an image. "notes.bmp" shows that a picture's extension is not enough. The first
        // file comes again last, to check that a picture returns after files without one.
        for (const Case& c : { Case { small, { 160, 80 }, "200 × 100, 24 ビット" },
                 Case { large, {}, "9000 × 8000, 1 ビット" }, Case { notPicture, {}, "(なし)" },
                 Case { unknown, {}, "(なし)" }, Case { huge, { 8, 8 }, "8 × 8, 1 ビット" },
                 Case { hugeIcon, {}, "大きなファイル (40 MB)" },
                 Case { small, { 160, 80 }, "200 × 100, 24 ビット" } }) {
            SCOPED_TRACE(c.File.filename().string());
            // Emitting the signal stands in for moving the cursor in the list, which would depend
            // on the folder model having loaded its rows.
            Q_EMIT dialog->currentChanged(FromPath(c.File));
            // The file is read off the GUI thread; its facts come when it has been.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !facts->text().isEmpty(); }, 5000));
            if (c.Shown.isEmpty()) {
                EXPECT_TRUE(picture->pixmap().isNull());
            } else {
                EXPECT_EQ(picture->pixmap().size(), c.Shown);
            }
            EXPECT_EQ(facts->text(), Q(c.Text));
        }
        // Checked without a wait: the picture of the last case must be gone by the time the signal
        // returns.
        Q_EMIT dialog->currentChanged(FromPath(folder.Path()));
        EXPECT_TRUE(picture->pixmap().isNull()) << "a folder has no preview";
    }

    // Checks size, place and column widths for both dialogs with the same loop, since both are
    // expected to share one look.
    TEST(FileDialogLook, WideCentredOverTheMainWindowAndJapanese)
    {
        TempFolder folder;
        fs::create_directory(folder / "図面");
        folder.Write("second-floor-plan-2027.bmp", Bitmap(8, 8, 1));
        {
            // A date of two-digit month, day and hour, whatever the time of the run: the widest
            // text the date column must show whole.
            QFile picture(FromPath(folder / "second-floor-plan-2027.bmp"));
            ASSERT_TRUE(picture.open(QIODevice::ReadWrite));
            ASSERT_TRUE(picture.setFileTime(
                QDateTime(QDate(2028, 12, 28), QTime(20, 48)), QFileDevice::FileModificationTime));
        }
        QWidget main;
        // The main window has a fixed place and a small size, so the expected position can be
        // worked out from it and a wide dialog is likely to reach past its edges.
        ASSERT_TRUE(ShownAt(main, { 40, 30, 383, 250 }));
        OpenRequest request { FromPath(folder.Path()), OpenFileTypes(PictureFileFilter()) };
        for (const bool save : { false, true }) {
            SCOPED_TRACE(save ? "save" : "open");
            std::unique_ptr<QFileDialog> dialog = save
                ? MakeSaveDialog(
                    &main, SaveDialogRequest(request.Folder, "plan.bmp", SaveMode::Dxf))
                : MakeOpenDialog(&main, request);
            // Read before show(): the size and place have to be set while the dialog is being
            // made.
            const QRect own = dialog->frameGeometry();
            EXPECT_GE(dialog->width(), FileDialogWidth);
            EXPECT_GE(dialog->height(), FileDialogHeight);
            // Centred over the main window, then moved onto the screen where it sticks out.
            const QRect outer = main.frameGeometry();
            const QRect area = main.screen()->availableGeometry();
            const int left = outer.left() + (outer.width() - own.width()) / 2;
            const int top = outer.top() + (outer.height() - own.height()) / 2;
            // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper
            // bound from falling below the lower one, which std::clamp forbids. With a screen from
            // 0 to 799 and a frame 900 wide, the bound would be 800 - 900 = -100; max makes it 0,
            // and the dialog starts at the left edge.
            EXPECT_EQ(own.topLeft(),
                QPoint(std::clamp(left, area.left(),
                           std::max(area.left(), area.right() + 1 - own.width())),
                    std::clamp(
                        top, area.top(), std::max(area.top(), area.bottom() + 1 - own.height()))));
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            QAbstractItemModel* model = view->model();
            // One row is enough to go on, because the save dialog stands at the DXF type and need
            // not list the .bmp file. The rows arrive asynchronously, so the count may be zero at
            // first.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) >= 1; }, 5000));
            // Wait for the dates, which the folder model fills in on its own thread.
            QTest::qWait(200);
            // The columns are Qt's: 0 is the name, 2 the type and 3 the date. Column 1, the size,
            // is not checked.
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QString name = model->index(row, 0, view->rootIndex()).data().toString();
                SCOPED_TRACE(name.toStdString());
                const QString type = model->index(row, 2, view->rootIndex()).data().toString();
                const QString date = model->index(row, 3, view->rootIndex()).data().toString();
                if (name == Q("図面")) {
                    EXPECT_EQ(type, Q("フォルダー"));
                } else {
                    EXPECT_EQ(type, Q("BMP ファイル"));
                }
                // Year, month, day and minute have fixed widths, while the hour may have one
                // digit. The file dated above gives "2028/12/28 20:48"; the folder has the time of
                // the run, which can be an hour such as 9.
                EXPECT_TRUE(
                    QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$"))
                        .match(date)
                        .hasMatch())
                    << date.toStdString();
                // Nothing cut at the default size.
                for (const auto& [column, text] :
                    { std::pair { 0, name }, std::pair { 2, type }, std::pair { 3, date } })
                    EXPECT_GE(view->header()->sectionSize(column),
                        view->fontMetrics().horizontalAdvance(text) + 24)
                        << text.toStdString();
            }
        }
    }

    // Nothing in the dialog reads a file's contents on the GUI thread: a FIFO, which a read would
    // wait on forever, sits in the folder and is pointed at; a picture without an extension gets
    // its type from the name alone.
    TEST(FileDialogLook, NeverReadsAFileToGuessItsType)
    {
#ifdef _WIN32
        GTEST_SKIP() << "a Windows folder holds no FIFO: its named pipes live apart from the files";
#else
        TempFolder folder;
        const fs::path fifo = folder / "pipe.bmp";
        // Mode 0600 lets the owner read the pipe, so an attempt to open it would wait for a writer
        // and not fail at once for lack of permission.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The content is a real PNG under a name without an extension. A type guessed from the
        // content would therefore differ from the plain "ファイル" expected below.
        const fs::path bare
            = folder.Write("scan", rastrel::test::PngFile(rastrel::test::ColourPicture()));
        // Should the dialog block, the test ends with a message instead of hanging.
        std::atomic<bool> done { false };
        // Looks at the flag every 100 ms up to 300 times, so it gives the test about 30 seconds.
        // The flag is atomic because two threads use it.
        std::thread watchdog([&done] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) {
                std::fputs("the file dialog blocked on a FIFO\n", stderr);
                // _Exit ends the process without destructors or exit handlers, which could
                // themselves wait for the blocked thread.
                std::_Exit(1);
            }
        });
        NameOnlyIconProvider provider;
        // The provider is asked directly first, so a wrong type text is reported apart from the
        // dialog's behaviour.
        EXPECT_EQ(provider.type(QFileInfo(FromPath(bare))), Q("ファイル"));
        EXPECT_EQ(provider.type(QFileInfo(FromPath(fifo))), Q("BMP ファイル"));
        {
            // The dialog lives in this inner block so that its destruction, too, happens before
            // `done` is set and is covered by the watchdog.
            OpenRequest request { FromPath(folder.Path()), OpenFileTypes(PictureFileFilter()) };
            std::unique_ptr<QFileDialog> dialog = MakeOpenDialog(nullptr, request);
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            // Gives the dialog time to list the folder and ask for the types and icons of its
            // rows, the first moment at which the pipe could be read.
            QTest::qWait(300);
            Q_EMIT dialog->currentChanged(FromPath(fifo));
            QTest::qWait(300);
            auto* facts = dialog->findChild<QLabel*>(QStringLiteral("PreviewText"));
            ASSERT_NE(facts, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !facts->text().isEmpty(); }, 5000));
            // The pipe is named like a bitmap but must be answered as no picture, and the answer
            // has to arrive although nobody ever writes to the pipe.
            EXPECT_EQ(facts->text(), Q("(なし)"));
            // Typing the path is another way to point at the pipe, as the dialog reacts to text in
            // its name box.
            NameBox(*dialog)->setText(FromPath(fifo));
            QTest::qWait(300);
        }
        // Set before the join: otherwise the join would wait out the full time and the watchdog
        // would end the process. With the flag set, it returns after at most one 100 ms sleep.
        done = true;
        watchdog.join();

#endif
    }

    TEST_F(OpenDialogTest, GivesTheChosenExistingFileOrNothing)
    {
        const fs::path file = folder.Write("plan.bmp", Bitmap(8, 8, 1));
        Show();
        // A bare name is resolved against the dialog's folder, so the result must be the full path
        // of the file written above.
        NameBox(*dialog)->setText(QStringLiteral("plan.bmp"));
        Accept(*dialog);
        ASSERT_TRUE(ChosenFile(*dialog));
        EXPECT_EQ(Canonical(*ChosenFile(*dialog)), Canonical(FromPath(file)));

        // A new dialog replaces the accepted one, so the answer after reject() cannot come from
        // the earlier choice.
        dialog = MakeOpenDialog(nullptr, request);
        Show();
        dialog->reject();
        EXPECT_FALSE(ChosenFile(*dialog));
    }

    // ---- Preview pixels ----

    TEST(PicturePreviewPixels, AreaAveragesSoThinLinesStayVisible)
    {
        // 1 bit, white at index 0: a black line two pixels wide in a 320 x 160 picture.
        RasterImage raster = RasterImage::Blank(320, 160, 1, { White, Black });
        // The leftmost pixel is the highest bit of its byte. Column 100 is in byte 12 at bit 4,
        // mask 0x80 >> 4 = 0x08, and column 101 has mask 0x04. A set bit is index 1, black.
        for (int y = 0; y < 160; ++y)
            for (int x = 100; x < 102; ++x)
                raster.Row(y)[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        // From 320 to 160 each target pixel covers 2 x 2 source pixels. Columns 100 and 101 fall
        // into target column 50, while 98, 99 and 102, 103 are white and fill columns 49 and 51.
        const QImage image = ScaledDown(raster, 160);
        ASSERT_EQ(image.size(), QSize(160, 80));
        EXPECT_EQ(qGray(image.pixel(50, 40)), 0) << "two source columns, both black";
        EXPECT_EQ(qGray(image.pixel(49, 40)), 255);
        EXPECT_EQ(qGray(image.pixel(51, 40)), 255);

        // Not enlarged; a 24-bit colour keeps its channels (0x00BBGGRR).
        RasterImage colour = RasterImage::Blank(10, 6, 24);
        // The lowest byte is red, so 0x0000FF must come out as pure red; swapped channels would
        // give blue.
        colour.SetPixels(3, 2, 0x0000FF);
        const QImage same = ScaledDown(colour, 160);
        ASSERT_EQ(same.size(), QSize(10, 6));
        EXPECT_EQ(same.pixel(3, 2), qRgb(255, 0, 0));
        EXPECT_EQ(same.pixel(4, 2), qRgb(0, 0, 0));
        // An empty raster gives a null image, with no division by its zero width or height.
        EXPECT_TRUE(ScaledDown(RasterImage(), 160).isNull());
    }

    // ---- Save dialog ----

    class SaveDialogTest : public testing::Test {
    protected:
        // May be called repeatedly in one test; every call replaces the dialog and the request.
        // The source path lies in a folder "/x" other than the request's, so a proposal that kept
        // the source's folder would be noticed.
        void Make(SaveMode mode)
        {
            request
                = SaveDialogRequest(FromPath(folder.Path()), QStringLiteral("/x/plan.bmp"), mode);
            dialog = MakeSaveDialog(nullptr, request);
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        }

        // Picks the type of 1-based `index` in the list as the user does, from the keyboard.
        void PickType(int index)
        {
            // `index` must lie between 1 and the number of types, or the loops would not end. If
            // it is already the current type, no key is sent and the name stays as it is. A move
            // of two places passes through the type between.
            QComboBox* box = TypeBox(*dialog);
            box->setFocus();
            while (box->currentIndex() + 1 > index)
                QTest::keyClick(box, Qt::Key_Up);
            while (box->currentIndex() + 1 < index)
                QTest::keyClick(box, Qt::Key_Down);
        }

        TempFolder folder;
        SaveRequest request;
        std::unique_ptr<QFileDialog> dialog;
    };

    TEST_F(SaveDialogTest, StartsWithTheProposedNameAndType)
    {
        Make(SaveMode::Jwc);
        EXPECT_EQ(FileTypeTexts(*dialog),
            QStringList({ Q("座標ﾌｧｲﾙ(*.txt)"), Q("DXFﾌｧｲﾙ(*.dxf)"), Q("JW_CADﾌｧｲﾙ(*.jwc)") }));
        // Index 2 is the third type, matching the JWC mode; the proposed name takes that type's
        // extension in place of the source's ".bmp".
        EXPECT_EQ(TypeBox(*dialog)->currentIndex(), 2);
        EXPECT_EQ(NameBox(*dialog)->text(), QStringLiteral("plan.jwc"));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jwc"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(Canonical(dialog->directory().absolutePath()), Canonical(request.Folder));
    }

    // Two keys from the third type to the first rewrite the name twice: "plan" becomes "plan.dxf"
    // in the folder, then "plan.txt". The end result must equal that of a direct change.
    TEST_F(SaveDialogTest, PickingAnotherTypeWritesTheCurrentPathWithItsExtension)
    {
        struct Case {
            const char* Typed;
            int From;
            int To;
            const char* After;
        };
        // Only the last extension is replaced, so "plan.old.txt" becomes "plan.old.dxf". The dot
        // in "sub.d" belongs to a folder and is left alone, an upper-case extension counts as one,
        // and an empty box stays empty.
        for (const Case& c : { Case { "plan.jwc", 3, 2, "plan.dxf" },
                 Case { "plan", 3, 1, "plan.txt" }, Case { "plan.old.txt", 1, 2, "plan.old.dxf" },
                 Case { "sub.d/plan", 1, 3, "sub.d/plan.jwc" },
                 Case { "PLAN.TXT", 1, 3, "PLAN.jwc" }, Case { "", 1, 2, "" } }) {
            SCOPED_TRACE(c.Typed);
            Make(static_cast<SaveMode>(c.From));
            NameBox(*dialog)->setText(Q(c.Typed));
            PickType(c.To);
            EXPECT_EQ(TypeBox(*dialog)->currentIndex() + 1, c.To);
            // The box then holds the dialog's folder with the name, as the whole current path.
            const QString after = *c.After ? FromPath(folder / c.After) : QString();
            EXPECT_EQ(QDir::fromNativeSeparators(NameBox(*dialog)->text()),
                QDir::fromNativeSeparators(after));
            // mid(1) drops the leading dot: ".dxf" in the request is "dxf" as the dialog's suffix.
            EXPECT_EQ(dialog->defaultSuffix(), request.TypeExtensions[c.To - 1].mid(1));
        }
    }

    TEST_F(SaveDialogTest, GivesTheChosenNameWithTheSelectedTypesExtensionWhenItHasNone)
    {
        struct Case {
            SaveMode Mode;
            int Pick;
            const char* Typed;
            const char* Chosen;
        };
        // The suffix is added just where the name has none. "plan.DXF" keeps its extension and its
        // case under the text type, and an extension outside the list, ".abc", is kept too.
        for (const Case& c : { Case { SaveMode::Text, 2, "plan", "plan.dxf" },
                 Case { SaveMode::Text, 1, "plan.DXF", "plan.DXF" },
                 Case { SaveMode::Dxf, 2, "drawing.abc", "drawing.abc" } }) {
            SCOPED_TRACE(c.Typed);
            Make(c.Mode);
            // The type is picked before the name is typed, since a change of type would rewrite
            // the typed name and its extension.
            PickType(c.Pick);
            NameBox(*dialog)->setText(Q(c.Typed));
            Accept(*dialog);
            const std::optional<QString> chosen = ChosenFile(*dialog);
            ASSERT_TRUE(chosen);
            EXPECT_EQ(QDir::toNativeSeparators(*chosen), FromPath(folder / c.Chosen));
        }
    }

    TEST_F(SaveDialogTest, AsksBeforeOverwritingTheChosenFile)
    {
        rastrel::test::WriteBytes(folder / "plan.jwc", std::vector<std::uint8_t> { 'x' });
        for (const bool yes : { false, true }) {
            SCOPED_TRACE(yes);
            // The proposal is already "plan.jwc", the file written above, so the name box needs no
            // typing.
            Make(SaveMode::Jwc);
            QString asked;
            // Set up before Accept(), which does not return until the question has been answered.
            // That is also why the lambda may hold references to locals.
            WhenModalShows([&](QWidget* box) {
                asked = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text()
                                                        : QString();
                QAbstractButton* button = BoxButton(box, yes ? QMessageBox::Yes : QMessageBox::No);
                ASSERT_NE(button, nullptr);
                button->click();
            });
            Accept(*dialog);
            EXPECT_TRUE(asked.contains(QStringLiteral("plan.jwc"))) << asked.toStdString();
            // No returns to the open dialog with nothing chosen; Yes closes it and gives the name.
            EXPECT_EQ(dialog->isVisible(), !yes);
            EXPECT_EQ(ChosenFile(*dialog).has_value(), yes);
        }
    }

    TEST_F(SaveDialogTest, RefusesANameInAFolderThatDoesNotExist)
    {
        Make(SaveMode::Text);
        NameBox(*dialog)->setText(QStringLiteral("nowhere/plan.txt"));
        QString told;
        WhenModalShows([&](QWidget* box) {
            told = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text()
                                                   : QString();
            // Closing the box works whatever buttons it has, as this test is about the text and
            // the refusal.
            box->close();
        });
        Accept(*dialog);
        EXPECT_TRUE(told.contains(QStringLiteral("nowhere"))) << told.toStdString();
        // The refusal leaves the dialog open, so the name can be corrected.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(ChosenFile(*dialog));
    }

    // ---- The prompts as the program runs them ----

    TEST(QtPromptsTest, BoxesAreTitledWithTheProgramAndAnswerAsClicked)
    {
        QtPrompts prompts;
        // A copy of what the box showed, because the box is gone once the prompt has returned.
        // Message expects NoIcon, the starting value, so its title and text are what prove that a
        // box was caught.
        struct Seen {
            QString Title;
            QString Text;
            QMessageBox::Icon Icon = QMessageBox::NoIcon;
        };
        // `seen` is held by reference and filled later, so it must outlive the prompt call that
        // follows. The click at the end closes the box and lets that call return.
        auto watch = [](Seen& seen, QMessageBox::StandardButton press) {
            WhenModalShows([&seen, press](QWidget* widget) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                ASSERT_NE(box, nullptr);
                seen = { box->windowTitle(), box->text(), box->icon() };
                for (const QAbstractButton* button : box->buttons())
                    EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
                box->button(press)->click();
            });
        };

        Seen message;
        watch(message, QMessageBox::Ok);
        prompts.Message(nullptr, Q("保存が終了しました。"));
        EXPECT_EQ(message.Title, QStringLiteral("RastrelTamlow"));
        EXPECT_EQ(message.Text, Q("保存が終了しました。"));
        EXPECT_EQ(message.Icon, QMessageBox::NoIcon);

        Seen error;
        watch(error, QMessageBox::Ok);
        prompts.Error(nullptr, Q("ファイルが見つかりません."));
        EXPECT_EQ(error.Title, QStringLiteral("RastrelTamlow"));
        EXPECT_EQ(error.Icon, QMessageBox::Critical);

        // Both answers are tried, so a prompt that gave a fixed result would fail one pass.
        for (const bool yes : { true, false }) {
            Seen question;
            watch(question, yes ? QMessageBox::Yes : QMessageBox::No);
            EXPECT_EQ(prompts.Question(nullptr, Q("確認"), Q(EmptyListQuestionText)), yes);
            EXPECT_EQ(question.Title, Q("確認"));
            EXPECT_EQ(question.Text, Q(EmptyListQuestionText));
            EXPECT_EQ(question.Icon, QMessageBox::Question);
        }
    }

    TEST(QtPromptsTest, TheSaveDialogRunsModallyAndGivesTheChosenName)
    {
        TempFolder folder;
        QtPrompts prompts;
        // Answered through Qt's widgets; the system's dialogs are driven end to end under wine.
        prompts.SystemDialogs = false;
        // "result" is typed without an extension in DXF mode, so the name given back must end in
        // ".dxf".
        WhenModalShows([](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            NameBox(*dialog)->setText(QStringLiteral("result"));
            Accept(*dialog);
        });
        const std::optional<QString> chosen = prompts.SaveFile(nullptr,
            SaveDialogRequest(FromPath(folder.Path()), QStringLiteral("plan.bmp"), SaveMode::Dxf));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(QDir::toNativeSeparators(*chosen), FromPath(folder / "result.dxf"));

        // A second watcher is needed, as the first one acted once and stopped. Rejecting the
        // dialog must give no file at all, not an empty name.
        WhenModalShows([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
        OpenRequest open { FromPath(folder.Path()), OpenFileTypes(PictureFileFilter()) };
        EXPECT_FALSE(prompts.OpenFile(nullptr, open));
    }

} // namespace
} // namespace rastrel::shell::test
