/*
 * Shows a traced result over its ink in a widget that can be zoomed and dragged. SetResult stores
 * the result and gives its extents to geometry_, which converts between picture and screen
 * coordinates. The input handlers change only geometry_ and then call Changed, which leads to a
 * repaint; paintEvent draws paper, ink and segments from that state. The segment list is kept as a
 * pointer, not copied, so it must stay alive until Clear or the next SetResult. A null list_ means
 * there is nothing to show.
 */
#include "result_picture.h"

#include "app/preview.h"
#include "trace/segment_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rastrel::shell {

namespace {

    // One notch of the wheel, and one press of + or -.
    constexpr double ZoomStep = 1.25;

    // A line one pixel wide from a to b (screen coordinates, pixel centres at .5), the part
    // outside the picture dropped.
    void PlotLine(QImage& image, ViewPoint a, ViewPoint b)
    {
        // qRgb sets full alpha, so the value is the same premultiplied or not. The image must have
        // 32 bits a pixel for the write below.
        const QRgb red = qRgb(0xFF, 0, 0);
        // Floor, not a plain cast: a cast rounds towards zero and would move -0.5 into column 0,
        // inside the picture, instead of -1.
        int x = static_cast<int>(std::floor(a.X));
        int y = static_cast<int>(std::floor(a.Y));
        const int x2 = static_cast<int>(std::floor(b.X));
        const int y2 = static_cast<int>(std::floor(b.Y));
        const int dx = std::abs(x2 - x);
        const int dy = -std::abs(y2 - y);
        const int sx = x < x2 ? 1 : -1;
        const int sy = y < y2 ? 1 : -1;
        const int width = image.width();
        const int height = image.height();
        // Bresenham's line with one error term for both axes; dy is kept negative for it. From
        // (0,0) to (3,1) the error starts at 3 - 1 = 2 and the pixels are (0,0), (1,0), (2,1),
        // (3,1). Both tests use the same `twice`, so one turn can step diagonally.
        for (int error = dx + dy;;) {
            // Pixels outside the image are stepped over but not written; the test guards the raw
            // access to the scan line.
            if (x >= 0 && y >= 0 && x < width && y < height)
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = red;
            if (x == x2 && y == y2)
                return;
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += sx;
            }
            if (twice <= dx) {
                error += dx;
                y += sy;
            }
        }
    }

} // namespace

ResultPicture::ResultPicture(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultPicture"));
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt that paintEvent covers the whole widget, so Qt does not clear it first; the fill of
    // rect() there keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    // Gives geometry_ a view size before the first resizeEvent comes.
    geometry_.SetView(width(), height());
}

void ResultPicture::SetResult(const SegmentList& list, QImage ink, int width, int height)
{
    list_ = &list;
    ink_ = std::move(ink);
    pictureWidth_ = width;
    pictureHeight_ = height;
    // The list's extents enclose every segment; a turned or merged one may lie beyond the
    // picture, and the view shows it there, a pixel wide.
    const double w = width, h = height;
    // The list's y grows upwards and the picture's rows grow downwards, hence h - y. The + 1 takes
    // in the width of the last pixel. For a 100 by 50 picture with x from -3 to 104 and y from -2
    // to 50, shown_ becomes left -3, top 0, width 108, height 53.
    const double minX = list.MinX(), minY = list.MinY(), maxX = list.MaxX(), maxY = list.MaxY();
    const double left = std::min(0.0, minX);
    const double top = std::min(0.0, h - maxY);
    const double right = maxX > w ? maxX + 1 : w;
    const double bottom = minY < 0 ? h - minY + 1 : h;
    shown_ = { left, top, right - left, bottom - top };
    geometry_.SetPicture(width, height, shown_);
    Changed();
}

void ResultPicture::Clear()
{
    list_ = nullptr;
    ink_ = QImage();
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    shown_ = {};
    geometry_.SetPicture(0, 0);
    Changed();
}

void ResultPicture::Changed()
{
    // update only queues a paint, so several changes in a row can share one repaint.
    update();
    Q_EMIT ViewChanged();
}

void ResultPicture::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (list_ == nullptr)
        return;
    const ViewPoint corner = geometry_.ToScreen({ 0, 0 });
    const ViewPoint far = geometry_.ToScreen({ pictureWidth_, pictureHeight_ });
    painter.fillRect(QRectF(QPointF(corner.X, corner.Y), QPointF(far.X, far.Y)), Qt::white);

    // Only the part of the picture in view, and of the ink only the cells of that part.
    const ViewRect view = geometry_.VisiblePicture();
    const double left = std::max(0.0, view.Left);
    const double top = std::max(0.0, view.Top);
    const double right = std::min<double>(pictureWidth_, view.Left + view.Width);
    const double bottom = std::min<double>(pictureHeight_, view.Top + view.Height);
    if (!ink_.isNull() && right > left && bottom > top) {
        // The ink may have another resolution than the picture: with 100 ink columns for a picture
        // 200 wide, `across` is 0.5 and picture column 40 is ink column 20. The test above also
        // rules out a picture size of zero as divisor.
        const double across = ink_.width() / double(pictureWidth_);
        const double down = ink_.height() / double(pictureHeight_);
        const ViewPoint from = geometry_.ToScreen({ left, top });
        const ViewPoint to = geometry_.ToScreen({ right, bottom });
        painter.drawImage(QRectF(QPointF(from.X, from.Y), QPointF(to.X, to.Y)), ink_,
            QRectF(left * across, top * down, (right - left) * across, (bottom - top) * down));
    }

    // The segments in view, also those beyond the picture's edges.
    const double segmentsLeft = std::max(shown_.Left, view.Left);
    const double segmentsTop = std::max(shown_.Top, view.Top);
    const double segmentsRight = std::min(shown_.Left + shown_.Width, view.Left + view.Width);
    const double segmentsBottom = std::min(shown_.Top + shown_.Height, view.Top + view.Height);
    if (segmentsRight <= segmentsLeft || segmentsBottom <= segmentsTop)
        return;

    // From 1:1 on every pixel a segment covers is filled as a whole square: a run along a row
    // or a column as one rectangle, any other segment square by square (only where it is in
    // view).
    const double zoom = geometry_.Zoom();
    const QColor red(0xFF, 0, 0);
    // Below 1:1 most segments are shorter than a screen pixel: plotted into a picture of the
    // view, one pixel wide, they cost a few pixels each instead of a painter's line.
    QImage overlay;
    if (zoom < 1) {
        overlay = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        overlay.fill(Qt::transparent);
    }
    const auto height = static_cast<std::int32_t>(pictureHeight_);
    std::vector<QRectF> squares;
    for (const Segment& s : list_->Segments()) {
        const double row1 = pictureHeight_ - s.y1;
        const double row2 = pictureHeight_ - s.y2;
        // Drops segments whose bounding box misses the view; the + 1 is the width of a pixel. A
        // slanting segment can pass with no pixel in view.
        if (std::max(s.x1, s.x2) + 1 < segmentsLeft || std::min(s.x1, s.x2) > segmentsRight
            || std::max(row1, row2) + 1 < segmentsTop || std::min(row1, row2) > segmentsBottom)
            continue;
        if (zoom < 1) {
            const auto [a, b] = geometry_.SegmentEnds(s);
            PlotLine(overlay, a, b);
            continue;
        }
        const SegmentPixels pixels(s, height);
        const std::int32_t last = pixels.Steps();
        // The ends may come in either order, so min and max find the corners: columns 9 to 4 in
        // one row give a rectangle from the left edge of 4 to the right edge of 9. With Steps() at
        // 0 both ends are the same pixel, which also goes this way.
        if (pixels.Column(0) == pixels.Column(last) || pixels.Row(0) == pixels.Row(last)) {
            const ViewRect from
                = geometry_.PixelRect(std::min(pixels.Column(0), pixels.Column(last)),
                    std::min(pixels.Row(0), pixels.Row(last)));
            const ViewRect to = geometry_.PixelRect(std::max(pixels.Column(0), pixels.Column(last)),
                std::max(pixels.Row(0), pixels.Row(last)));
            squares.emplace_back(
                QPointF(from.Left, from.Top), QPointF(to.Left + to.Width, to.Top + to.Height));
            continue;
        }
        // The last index is included: a segment of n steps has n + 1 pixels.
        for (std::int32_t i = 0; i <= last; ++i) {
            const double column = pixels.Column(i);
            const double row = pixels.Row(i);
            if (column + 1 < segmentsLeft || column > segmentsRight || row + 1 < segmentsTop
                || row > segmentsBottom)
                continue;
            const ViewRect cell = geometry_.PixelRect(column, row);
            squares.emplace_back(cell.Left, cell.Top, cell.Width, cell.Height);
        }
    }
    // Below 1:1 the segments are in the overlay and `squares` is empty; from 1:1 on it is the
    // other way round. Either is drawn after the ink, so red lies on top.
    if (!overlay.isNull())
        painter.drawImage(0, 0, overlay);
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawRects(squares.data(), static_cast<int>(squares.size()));
}

void ResultPicture::resizeEvent(QResizeEvent* /*event*/)
{
    geometry_.SetView(width(), height());
    Changed();
}

void ResultPicture::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for one notch. A delta of 240 zooms by 1.25 squared, about 1.56, and -120 by
    // 0.8; finer wheels give fractions of a notch. The point under the cursor is the centre of the
    // zoom.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || list_ == nullptr)
        return;
    const QPointF at = event->position();
    geometry_.ZoomAbout({ at.x(), at.y() }, std::pow(ZoomStep, notches));
    Changed();
    event->accept();
}

void ResultPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A value in dragFrom_ is what marks a drag as running; mouseMoveEvent does nothing
        // without it.
        dragFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void ResultPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_ || list_ == nullptr)
        return;
    const QPoint now = event->position().toPoint();
    geometry_.Pan(now.x() - dragFrom_->x(), now.y() - dragFrom_->y());
    // Moves the start along, so each event pans only by the newest difference: a press at x 10
    // with moves to 15 and 18 pans by 5, then 3.
    dragFrom_ = now;
    Changed();
}

void ResultPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragFrom_.reset();
        unsetCursor();
    }
}

void ResultPicture::keyPressEvent(QKeyEvent* event)
{
    // The keys have no cursor position to go by, so they zoom about the middle of the widget.
    const ViewPoint centre { width() / 2.0, height() / 2.0 };
    switch (event->key()) {
    case Qt::Key_1:
        geometry_.OneToOne();
        break;
    case Qt::Key_0:
    case Qt::Key_F:
    case Qt::Key_Home:
        geometry_.Fit();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        geometry_.ZoomAbout(centre, ZoomStep);
        break;
    case Qt::Key_Minus:
        // The inverse factor, 0.8, so that one press of - undoes one press of +.
        geometry_.ZoomAbout(centre, 1 / ZoomStep);
        break;
    default:
        // Other keys go to the base class, which lets the parent widget have them; the return
        // skips Changed, as the view is as it was.
        QWidget::keyPressEvent(event);
        return;
    }
    Changed();
}

} // namespace rastrel::shell
