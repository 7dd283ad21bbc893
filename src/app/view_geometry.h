// Where a picture of W × H pixels stands in a view of w × h screen pixels while the user zooms
// and pans: the zoom (screen pixels per picture pixel) and the screen position of the picture's
// top-left corner. Fitting centres the whole picture; zooming keeps the picture point under the
// pointer where it is; at whole zooms of 1 and more every picture pixel covers whole screen pixels.
// Screen x goes right and y down from the view's top-left corner; picture x is the pixel column,
// picture rows count down from the top (a segment's stored y is H − row).
#pragma once

#include "trace/segment_list.h"

namespace rastrel {

struct ViewPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const ViewPoint&) const = default;
};

struct ViewRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool operator==(const ViewRect&) const = default;
};

class ViewGeometry {
public:
    static constexpr double MinZoom = 1.0 / 256;
    static constexpr double MaxZoom = 64;

    // The picture's size, then the view's; a new picture starts fitted.
    void SetPicture(double width, double height);
    // The same, and the part of the picture's plane a fit shows (in picture pixels: columns and
    // rows, which may lie outside the picture): where the segments reach beyond the picture, a
    // fit shows them too.
    void SetPicture(double width, double height, ViewRect shown);
    void SetView(double width, double height);

    // The part shown by a fit (the whole picture unless told otherwise) as large as the view
    // allows, centred. A picture of no size sits at 1:1.
    void Fit();
    // Multiplies the zoom by `factor` (kept within MinZoom to MaxZoom) so that the picture point
    // under `screen` stays there.
    void ZoomAbout(ViewPoint screen, double factor);
    // One screen pixel per picture pixel, about the view's centre.
    void OneToOne();
    void Pan(double dx, double dy);

    double Zoom() const { return zoom_; }
    ViewPoint Origin() const { return origin_; }
    bool Fitted() const { return fitted_; }

    ViewPoint ToScreen(ViewPoint picture) const;
    ViewPoint ToPicture(ViewPoint screen) const;
    // The screen square that picture pixel (column, row) covers.
    ViewRect PixelRect(double column, double row) const;
    // The screen points a segment is drawn between: the centres of its two end pixels.
    std::pair<ViewPoint, ViewPoint> SegmentEnds(const Segment& s) const;
    // The part of the picture in view, in picture pixels (not clipped to the picture).
    ViewRect VisiblePicture() const;

private:
    // At whole zooms the origin goes to whole screen pixels, so pixel edges meet screen edges.
    void Snap();

    double pictureWidth_ = 0;
    double pictureHeight_ = 0;
    ViewRect shown_;
    double viewWidth_ = 0;
    double viewHeight_ = 0;
    double zoom_ = 1;
    ViewPoint origin_;
    bool fitted_ = true;
};

} // namespace rastrel
