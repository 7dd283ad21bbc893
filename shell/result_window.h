// The result window: the last conversion's picture and segments (ResultPicture) with a status
// line of the segment count, the picture's size in pixels and in millimetres at the scale, and
// the zoom. Titled "結果 - <file name>"; it never blocks the main window, follows each
// conversion and is empty after one that failed or was cancelled.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

namespace rastrel {
class PreviewCanvas;
class SegmentList;
}

namespace rastrel::shell {

class ResultPicture;

// The reduced ink of `canvas` as an 8-bit picture with a palette (paper white, ink light grey)
// that takes the canvas's shades over instead of copying them. Null when no picture was read.
QImage InkImage(PreviewCanvas& canvas);

class ResultWindow final : public QWidget {
    Q_OBJECT

public:
    // A window of its own, owned by `mainWindow`, standing beside it.
    explicit ResultWindow(QWidget& mainWindow);

    // Shows `list` (unchanged while shown) over the ink of `overview` (may be null; its shades
    // are taken over), the picture
    // being `width` × `height` pixels, named after `fileName`, with `mmPerPixel` for the status.
    void ShowResult(const SegmentList& list, PreviewCanvas* overview, int width, int height,
        const QString& fileName, float mmPerPixel);
    // Empty: no picture, the bare title "結果", no status.
    void Clear();
    // Shows the window, the first time beside `mainWindow`, and brings it to the front.
    void ShowBeside(const QWidget& mainWindow);

    ResultPicture& Picture() { return *Picture_; }
    QString StatusText() const;

private:
    void UpdateStatus();

    ResultPicture* Picture_ = nullptr;
    QLabel* Status = nullptr;
    QString Facts;
    bool Placed = false; // put beside the main window once, when first shown
};

} // namespace rastrel::shell
