// The picture of a conversion's result: the ink as it was read, light grey on white (reduced, one
// cell per few pixels on large sheets), and every segment in red over it, drawn as vectors at
// every zoom: below 1:1 as lines, from 1:1 on as exactly the pixels they cover. The wheel zooms
// about the pointer, dragging pans; 1 shows 1:1, F, 0 or Home fit, + and - zoom about the centre.
#pragma once

#include "app/view_geometry.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace rastrel {
class SegmentList;
}

namespace rastrel::shell {

class ResultPicture final : public QWidget {
    Q_OBJECT

public:
    explicit ResultPicture(QWidget* parent = nullptr);

    // Shows `list` (which must stay unchanged while it is shown) over `ink`, the reduced ink of a
    // picture of `width` × `height` pixels (null: no ink to show), fitted to the view.
    void SetResult(const SegmentList& list, QImage ink, int width, int height);
    // Shows nothing.
    void Clear();

    const ViewGeometry& Geometry() const { return geometry_; }
    ViewGeometry& Geometry() { return geometry_; }
    bool Empty() const { return list_ == nullptr; }

Q_SIGNALS:
    // The zoom or the place changed.
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Changed();

    const SegmentList* list_ = nullptr;
    QImage ink_;
    double pictureWidth_ = 0;
    double pictureHeight_ = 0;
    // What a fit shows: the picture and every segment, in picture pixels (columns, rows).
    ViewRect shown_;
    ViewGeometry geometry_;
    std::optional<QPoint> dragFrom_;
};

} // namespace rastrel::shell
