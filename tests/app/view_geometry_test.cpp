// Where the result view puts a picture: fitting, zooming about the pointer, panning, the 1:1 key,
// and the whole-pixel placement at whole zooms that keeps each segment on its own pixels.
#include "app/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rastrel {
namespace {

    ViewGeometry Made(
        double pictureWidth, double pictureHeight, double viewWidth, double viewHeight)
    {
        ViewGeometry view;
        view.SetView(viewWidth, viewHeight);
        view.SetPicture(pictureWidth, pictureHeight);
        return view;
    }

    bool Whole(double v) { return v == std::round(v); }

    TEST(ViewGeometry, FitShowsTheWholePictureCentred)
    {
        struct Case {
            double PictureWidth, PictureHeight, ViewWidth, ViewHeight;
            double Zoom;
            ViewPoint Origin;
        };
        const Case cases[] = {
            // A0 at 400 dpi in a landscape view: the height decides.
            { 13244, 18732, 720, 500, 500.0 / 18732, { (720 - 13244 * 500.0 / 18732) / 2, 0 } },
            // Wider than the view's shape: the width decides, centred top to bottom.
            { 400, 100, 200, 200, 0.5, { 0, 75 } },
            // A small picture is enlarged to fill the view; a whole zoom lands on whole pixels.
            { 10, 10, 95, 80, 8, { 8, 0 } },
            { 100, 100, 100, 100, 1, { 0, 0 } },
            // No picture: 1:1 at the corner.
            { 0, 0, 300, 200, 1, { 0, 0 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.PictureWidth << "x" << c.PictureHeight);
            ViewGeometry view = Made(c.PictureWidth, c.PictureHeight, c.ViewWidth, c.ViewHeight);
            EXPECT_DOUBLE_EQ(view.Zoom(), c.Zoom);
            EXPECT_DOUBLE_EQ(view.Origin().X, c.Origin.X);
            EXPECT_DOUBLE_EQ(view.Origin().Y, c.Origin.Y);
            EXPECT_TRUE(view.Fitted());
            // A fitted view stays fitted when it is resized.
            view.SetView(c.ViewWidth * 2, c.ViewHeight * 2);
            if (c.PictureWidth > 0) {
                EXPECT_DOUBLE_EQ(view.Zoom(), c.Zoom * 2);
            }
        }
    }

    TEST(ViewGeometry, ZoomKeepsThePicturePointUnderThePointer)
    {
        ViewGeometry view = Made(13244, 18732, 720, 500);
        struct Step {
            ViewPoint At;
            double Factor;
        };
        for (const Step& step : { Step { { 100, 50 }, 1.25 }, Step { { 600, 420 }, 4 },
                 Step { { 0, 0 }, 0.3 }, Step { { 359.5, 250.25 }, 10 } }) {
            const ViewPoint before = view.ToPicture(step.At);
            const double zoom = view.Zoom();
            view.ZoomAbout(step.At, step.Factor);
            EXPECT_FALSE(view.Fitted());
            EXPECT_DOUBLE_EQ(view.Zoom(), zoom * step.Factor);
            const ViewPoint after = view.ToPicture(step.At);
            EXPECT_NEAR(after.X, before.X, 1e-9);
            EXPECT_NEAR(after.Y, before.Y, 1e-9);
        }
        // The zoom stays within its bounds.
        view.ZoomAbout({ 0, 0 }, 1e6);
        EXPECT_EQ(view.Zoom(), ViewGeometry::MaxZoom);
        view.ZoomAbout({ 0, 0 }, 1e-12);
        EXPECT_EQ(view.Zoom(), ViewGeometry::MinZoom);
        view.Fit();
        EXPECT_TRUE(view.Fitted());
        EXPECT_DOUBLE_EQ(view.Zoom(), 500.0 / 18732);
    }

    TEST(ViewGeometry, WholeZoomsPutEveryPixelOnWholeScreenPixels)
    {
        ViewGeometry view = Made(13244, 18732, 720, 500);
        // A fractional pan, then the 1:1 key about the centre.
        view.Pan(0.37, -12.6);
        const ViewPoint centre = view.ToPicture({ 360, 250 });
        view.OneToOne();
        EXPECT_EQ(view.Zoom(), 1);
        EXPECT_TRUE(Whole(view.Origin().X) && Whole(view.Origin().Y));
        const ViewPoint held = view.ToPicture({ 360, 250 });
        EXPECT_NEAR(held.X, centre.X, 0.5);
        EXPECT_NEAR(held.Y, centre.Y, 0.5);
        // Panning by a fraction at 1:1 still leaves whole pixels.
        view.Pan(3.4, -0.7);
        EXPECT_TRUE(Whole(view.Origin().X) && Whole(view.Origin().Y));

        // Zooming in and out again comes back to exactly 1:1.
        view.ZoomAbout({ 123.3, 77.9 }, 1.25);
        view.ZoomAbout({ 123.3, 77.9 }, 1 / 1.25);
        EXPECT_EQ(view.Zoom(), 1);
        EXPECT_TRUE(Whole(view.Origin().X) && Whole(view.Origin().Y));

        for (const double zoom : { 1.0, 2.0, 8.0 }) {
            SCOPED_TRACE(zoom);
            view.OneToOne();
            view.ZoomAbout({ 300.3, 211.7 }, zoom);
            const ViewRect pixel = view.PixelRect(40, 25);
            EXPECT_EQ(pixel.Width, zoom);
            EXPECT_TRUE(Whole(pixel.Left) && Whole(pixel.Top));
            EXPECT_EQ(view.PixelRect(41, 26).Left, pixel.Left + zoom) << "pixels tile the screen";
            // A segment is drawn through the centres of its end pixels; stored y is H − row.
            const Segment s { 40, 18732 - 25, 45, 18732 - 30 };
            const auto [a, b] = view.SegmentEnds(s);
            EXPECT_EQ(a, (ViewPoint { pixel.Left + zoom / 2, pixel.Top + zoom / 2 }));
            EXPECT_EQ(b.X, view.PixelRect(45, 30).Left + zoom / 2);
            EXPECT_EQ(b.Y, view.PixelRect(45, 30).Top + zoom / 2);
        }
    }

} // namespace
} // namespace rastrel
