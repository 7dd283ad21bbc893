/*
 * Keeps one mapping, screen = origin + picture * zoom, which ToScreen applies and ToPicture
 * inverts. Fitting, zooming and panning change the zoom or origin and then call Snap, except when
 * a fit has no area to work with. The fitted flag decides whether a resized view is fitted again
 * or keeps its centre point.
 */
#include "app/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace rastrel {

void ViewGeometry::SetPicture(double width, double height)
{
    SetPicture(width, height, { 0, 0, width, height });
}

void ViewGeometry::SetPicture(double width, double height, ViewRect shown)
{
    pictureWidth_ = width;
    pictureHeight_ = height;
    shown_ = shown;
    Fit();
}

void ViewGeometry::SetView(double width, double height)
{
    // The picture point at the view's centre stays there, or the picture stays fitted.
    const ViewPoint centre = ToPicture({ viewWidth_ / 2, viewHeight_ / 2 });
    // The centre is read above with the old size; storing the new size first would hold a
    // different point.
    viewWidth_ = width;
    viewHeight_ = height;
    if (fitted_) {
        Fit();
        return;
    }
    origin_ = { width / 2 - centre.X * zoom_, height / 2 - centre.Y * zoom_ };
    Snap();
}

void ViewGeometry::Fit()
{
    fitted_ = true;
    if (pictureWidth_ <= 0 || pictureHeight_ <= 0 || viewWidth_ <= 0 || viewHeight_ <= 0) {
        zoom_ = 1;
        origin_ = {};
        return;
    }
    // The smaller ratio lets both sides fit: 200 × 100 shown in a 400 × 300 view gives min(2, 3) =
    // 2, leaving 50 screen pixels above and below.
    zoom_ = std::clamp(
        std::min(viewWidth_ / shown_.Width, viewHeight_ / shown_.Height), MinZoom, MaxZoom);
    origin_ = { (viewWidth_ - shown_.Width * zoom_) / 2 - shown_.Left * zoom_,
        (viewHeight_ - shown_.Height * zoom_) / 2 - shown_.Top * zoom_ };
    Snap();
}

void ViewGeometry::ZoomAbout(ViewPoint screen, double factor)
{
    const ViewPoint held = ToPicture(screen);
    zoom_ = std::clamp(zoom_ * factor, MinZoom, MaxZoom);
    // Solves the mapping for the origin using the clamped zoom, so the held point stays put even
    // at a zoom limit, before any rounding in Snap.
    origin_ = { screen.X - held.X * zoom_, screen.Y - held.Y * zoom_ };
    fitted_ = false;
    Snap();
}

void ViewGeometry::OneToOne() { ZoomAbout({ viewWidth_ / 2, viewHeight_ / 2 }, 1 / zoom_); }

void ViewGeometry::Pan(double dx, double dy)
{
    origin_.X += dx;
    origin_.Y += dy;
    fitted_ = false;
    Snap();
}

void ViewGeometry::Snap()
{
    // A zoom within rounding of a whole number is that number: 1:1 after zooming in and out.
    if (const double whole = std::round(zoom_); whole >= 1 && std::abs(zoom_ - whole) < 1e-9) {
        zoom_ = whole;
        // Rounding may move the picture by up to half a screen pixel; at fractional zooms the
        // origin keeps its fraction.
        origin_ = { std::round(origin_.X), std::round(origin_.Y) };
    }
}

ViewPoint ViewGeometry::ToScreen(ViewPoint picture) const
{
    return { origin_.X + picture.X * zoom_, origin_.Y + picture.Y * zoom_ };
}

ViewPoint ViewGeometry::ToPicture(ViewPoint screen) const
{
    return { (screen.X - origin_.X) / zoom_, (screen.Y - origin_.Y) / zoom_ };
}

ViewRect ViewGeometry::PixelRect(double column, double row) const
{
    const ViewPoint corner = ToScreen({ column, row });
    return { corner.X, corner.Y, zoom_, zoom_ };
}

// Adding 0.5 moves from a pixel's corner to its centre: with height 100, a stored y of 100 is row
// 0, drawn at 0.5.
std::pair<ViewPoint, ViewPoint> ViewGeometry::SegmentEnds(const Segment& s) const
{
    // Stored y counts up from the foot: row = H − y.
    return { ToScreen({ s.x1 + 0.5, pictureHeight_ - s.y1 + 0.5 }),
        ToScreen({ s.x2 + 0.5, pictureHeight_ - s.y2 + 0.5 }) };
}

ViewRect ViewGeometry::VisiblePicture() const
{
    const ViewPoint topLeft = ToPicture({ 0, 0 });
    return { topLeft.X, topLeft.Y, viewWidth_ / zoom_, viewHeight_ / zoom_ };
}

} // namespace rastrel
