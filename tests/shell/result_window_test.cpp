// The result window: drawn at 1:1 and 8:1 every segment covers exactly the pixels the preview
// marks for it and the ink lies under it; the wheel and the keys zoom; and the window follows the
// main window's conversions: shown by the menu, Ctrl+R or a double-click on the bubble, titled
// after the file, emptied by a failed conversion.
#include "result_picture.h"
#include "result_window.h"
#include "tform1.h"

#include "answering_prompts.h"
#include "main_window_rules.h"
#include "qt_host.h"
#include "widget_checks.h"

#include "app/preview.h"
#include "support/bitmap_builder.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace rastrel::shell::test {
namespace {

    using rastrel::test::TempFolder;
    namespace fs = std::filesystem;

    QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

    // Horizontal, vertical and diagonal segments, single pixels too, and two as merging and
    // turning leave them (at another angle; between fractional ends), over a 24 × 16 picture.
    SegmentList SmallList()
    {
        // Segment ends count columns from 0 at the left and y from 1 at the bottom, so a pixel's
        // row from the top is 16 - y: { 0, 16, 0, 16 } is the top left pixel, and { 22, 1, 22, 1 }
        // lies in row 15, the last.
        return SegmentList::WithSegments(
            { { 1, 15, 10, 15 }, { 3, 14, 3, 5 }, { 5, 12, 11, 6 }, { 20, 2, 14, 8 },
                { 22, 1, 22, 1 }, { 0, 16, 0, 16 }, { 23, 16, 23, 10 }, { 2, 3, 17, 7 },
                { 12.4f, 4.6f, 15.2f, 4.4f } },
            24, 16);
    }

    TEST(ResultPictureTest, AtWholeZoomsEachSegmentCoversExactlyItsPixels)
    {
        const SegmentList list = SmallList();
        // The reference: the preview at full size marks exactly the pixels the segments cover.
        const RasterImage reference = RenderPreview(RasterImage::Blank(24, 16, 24, {}), list, 100);
        ResultPicture picture;
        // Large enough for the bigger zoom: at 8:1 the picture takes 192 × 128 screen pixels,
        // which leaves room around it in 400 × 300.
        picture.resize(400, 300);
        picture.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
        picture.SetResult(list, QImage(), 24, 16);
        for (const int zoom : { 1, 8 }) {
            SCOPED_TRACE(zoom);
            // Each round starts again from 1:1, so the view at 8 does not depend on the round
            // before it.
            picture.Geometry().OneToOne();
            // The anchor is deliberately off the pixel grid. The loops below step whole screen
            // pixels from int(cell.Left) and int(cell.Top), so they hold only if the cells still
            // start on whole pixels after such a zoom.
            picture.Geometry().ZoomAbout({ 200.4, 150.7 }, zoom);
            const QImage shown = picture.grab().toImage();
            const ViewGeometry& view = picture.Geometry();
            // Counts each wrong screen pixel, but only the first four are described: a shifted
            // drawing at 8:1 could otherwise fill the log with messages for up to 192 × 128 =
            // 24576 pixels.
            int mismatches = 0;
            for (int row = 0; row < 16; ++row)
                for (int x = 0; x < 24; ++x) {
                    const bool red = rastrel::test::ColourAt(reference, x, row) == PreviewSegment;
                    const ViewRect cell = view.PixelRect(x, row);
                    // Every screen pixel of a picture pixel is red, or none is.
                    for (int dy = 0; dy < zoom; ++dy)
                        for (int dx = 0; dx < zoom; ++dx) {
                            const QRgb seen = shown.pixel(int(cell.Left) + dx, int(cell.Top) + dy);
                            const bool isRed = seen == qRgb(255, 0, 0);
                            if (red != isRed && ++mismatches < 5)
                                ADD_FAILURE() << "pixel " << x << "," << row << " at " << dx << ","
                                              << dy << (red ? " not red" : " red");
                        }
                }
            EXPECT_EQ(mismatches, 0);
        }
    }

    // Turned segments may leave the picture; the list's extents then reach beyond it, and a fit
    // shows every segment, drawn where it lies, outside the white of the picture too.
    TEST(ResultPictureTest, AFitShowsTheSegmentsBeyondThePicture)
    {
        // With row = 16 - y, the first segment starts five columns left of the picture, the second
        // ends at row -3 above it, and the third stands at column 30, right of it, and reaches
        // down to row 18. The last lies inside.
        SegmentList list = SegmentList::WithSegments(
            { { -5, 3, 10, 3 }, { 2, 19, 2, 10 }, { 30, -2, 30, 5 }, { 4, 8, 9, 8 } }, 24, 16);
        // Left, lowest y, right, highest y, matching the ends above. The fit has to hold columns
        // -5 to 30 and y -2 to 19, that is 36 × 22 pixels instead of 24 × 16.
        list.SetExtents(-5, -2, 30, 19);
        ResultPicture picture;
        picture.resize(400, 300);
        picture.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
        picture.SetResult(list, QImage(), 24, 16);
        const ViewGeometry& view = picture.Geometry();
        // Below 1 a picture pixel would be smaller than a screen pixel, and sampling its middle
        // could hit a neighbour's colour.
        ASSERT_GE(view.Zoom(), 1);
        const QImage shown = picture.grab().toImage();
        // Reads the middle of the cell, so rounding at its edges cannot change the answer.
        // Negative columns and rows are allowed, for pixels outside the picture.
        const auto at = [&](double column, double row) {
            const ViewRect cell = view.PixelRect(column, row);
            return shown.pixel(int(cell.Left + cell.Width / 2), int(cell.Top + cell.Height / 2));
        };
        for (const Segment& s : list.Segments()) {
            SCOPED_TRACE(testing::Message() << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2);
            // Both ends are checked, for being inside the widget and for being red. That catches a
            // fit to the picture alone as well as drawing clipped to the white area.
            for (const auto& [column, y] : { std::pair { s.x1, s.y1 }, std::pair { s.x2, s.y2 } }) {
                const ViewRect cell = view.PixelRect(column, 16 - y);
                EXPECT_GE(cell.Left, 0);
                EXPECT_GE(cell.Top, 0);
                EXPECT_LE(cell.Left + cell.Width, 400);
                EXPECT_LE(cell.Top + cell.Height, 300);
                EXPECT_EQ(at(column, 16 - y), qRgb(255, 0, 0));
            }
        }
        // Neither this pixel nor the next one is on a segment, so the colours are those of the
        // background: row 2 is y 14, which only the upright segment at column 2 crosses.
        EXPECT_EQ(at(20, 2), qRgb(255, 255, 255)) << "the picture's paper";
        EXPECT_NE(at(-3, 2), qRgb(255, 255, 255)) << "outside the picture";
    }

    TEST(ResultPictureTest, InkIsLightGreyUnderTheSegmentsAndTheWheelZoomsAboutThePointer)
    {
        // One ink pixel no segment covers, at (6, 3).
        std::vector<std::string> rows(16, std::string(24, '.'));
        rows[3][6] = '#';
        // At 100 the canvas is full size, as in the preview above, so the ink set at column 6 of
        // row 3 is looked up at PixelRect(6, 3).
        PreviewCanvas canvas(100);
        SendRows(rastrel::test::Picture(rows), canvas);
        const SegmentList list = SmallList();
        ResultPicture picture;
        picture.resize(400, 300);
        picture.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
        picture.SetResult(list, InkImage(canvas), 24, 16);
        picture.Geometry().OneToOne();
        // At zoom 4 a cell is 4 × 4 screen pixels, so the samples one pixel in from its corner
        // stay clear of the edges.
        picture.Geometry().ZoomAbout({ 200, 150 }, 4);
        const ViewRect cell = picture.Geometry().PixelRect(6, 3);
        const QImage shown = picture.grab().toImage();
        EXPECT_EQ(shown.pixel(int(cell.Left) + 1, int(cell.Top) + 1), qRgb(0xC8, 0xC8, 0xC8));
        // The neighbour to the right must stay white, which shows that the ink is neither blurred
        // nor shifted by a pixel.
        const ViewRect paper = picture.Geometry().PixelRect(7, 3);
        EXPECT_EQ(shown.pixel(int(paper.Left) + 1, int(paper.Top) + 1), qRgb(255, 255, 255));

        const QPointF at(120.5, 80.25);
        const ViewPoint under = picture.Geometry().ToPicture({ at.x(), at.y() });
        // The angle delta of 240 is two wheel notches, as Qt counts 120 for one. Each notch
        // multiplies the zoom by 1.25, so 4 becomes 6.25.
        QWheelEvent wheel(at, picture.mapToGlobal(at), {}, { 0, 240 }, Qt::NoButton, {},
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&picture, &wheel);
        EXPECT_DOUBLE_EQ(picture.Geometry().Zoom(), 4 * 1.25 * 1.25);
        // The picture point under the pointer must stay put. The tolerance allows for rounding in
        // the conversion to picture coordinates and back.
        EXPECT_NEAR(picture.Geometry().ToPicture({ at.x(), at.y() }).X, under.X, 1e-9);
        QTest::keyClick(&picture, Qt::Key_1);
        EXPECT_EQ(picture.Geometry().Zoom(), 1);
        QTest::keyClick(&picture, Qt::Key_F);
        EXPECT_TRUE(picture.Geometry().Fitted());
    }

    class ResultWindowTest : public testing::Test {
    protected:
        ResultWindowTest()
            : store(FromPath(folder / "settings.ini"), QSettings::IniFormat)
            , form(store, prompts)
        {
            form.show();
            // An EXPECT, because the ASSERT macros return from the function and cannot be used in
            // a constructor. The window must be active before keys are sent, or its shortcuts do
            // not fire.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        }

        void Open(const fs::path& file)
        {
            // The answer has to be queued before the trigger, which runs the action's handlers
            // before it returns. The tests then look at the result at once, without waiting for
            // events.
            prompts.OpenAnswers.push_back(FromPath(file));
            Child<QAction>(form, "F1")->trigger();
        }

        // The order of these members matters: the store's path lies in the folder, and the form is
        // built from the store and the prompts. Destruction runs backwards, so the form goes first
        // and the folder last.
        TempFolder folder;
        AnsweringPrompts prompts;
        QSettings store;
        TForm1 form;
    };

    TEST_F(ResultWindowTest, FollowsEachConversionAndOpensFromTheMenuTheKeyAndTheBubble)
    {
        rastrel::test::BitmapBuilder builder(64, 48, 1);
        builder.Palette({ White, Black });
        // One black line, 56 pixels long, in row 10. It gives the conversion something to find,
        // and the number of segments is not fixed here.
        for (int x = 4; x < 60; ++x)
            builder.Pixel(x, 10, 1);
        const fs::path picture = folder.Write("plan.bmp", builder.Build());
        ResultWindow& result = form.Result();
        EXPECT_FALSE(result.isVisible()) << "made hidden with the main window";
        EXPECT_EQ(Child<QAction>(form, "View1")->text(), Q("結果を見る(&V)"));
        EXPECT_EQ(
            Child<QAction>(form, "View1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

        Open(picture);
        // An ASSERT, since the title, the picture and the segment count checked below mean nothing
        // without a finished conversion.
        ASSERT_TRUE(form.Data().DataReady);
        EXPECT_EQ(result.windowTitle(), Q("結果 - plan.bmp"));
        EXPECT_FALSE(result.Picture().Empty());
        // The expected count comes from the form's own list, so a change in the conversion does
        // not break this check. Only the start of the text is compared; what follows the size is
        // left open.
        EXPECT_TRUE(result.StatusText().startsWith(
            QStringLiteral("%1 本　64 × 48 画素").arg(form.Data().List.SegmentCount())))
            << result.StatusText().toStdString();
        EXPECT_TRUE(result.Picture().Geometry().Fitted());

        // Qt delivers a shortcut only in an active window, so the key press waits for the
        // activation.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(result.isVisible());
        EXPECT_FALSE(form.Host().Busy()) << "not modal";
        // Hidden again, so that the next check can pass only through the double-click.
        result.hide();
        QTest::mouseDClick(Child<QLabel>(form, "Label1"), Qt::LeftButton);
        EXPECT_TRUE(result.isVisible());

        // A failed conversion empties it.
        Open(folder / "gone.bmp");
        // The file was never written, so the conversion fails: exactly one error is shown, and the
        // title loses the file name of the earlier success.
        EXPECT_EQ(prompts.CallsOf(PromptCall::Error).size(), 1u);
        EXPECT_EQ(result.windowTitle(), Q("結果"));
        EXPECT_TRUE(result.Picture().Empty());
        EXPECT_TRUE(result.StatusText().isEmpty());
        EXPECT_FALSE(form.Data().Overview) << "the reduced ink lives in the window only";
    }

} // namespace
} // namespace rastrel::shell::test
