#include "result_window.h"

#include "result_picture.h"
#include "window_look.h"

#include "app/preview.h"
#include "trace/segment_list.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace rastrel::shell {

namespace {

    constexpr int StartWidth = 720;
    constexpr int StartHeight = 540;
    constexpr int Gap = 8;

    QRgb Rgb(std::int32_t colour)
    {
        return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }

} // namespace

QImage InkImage(PreviewCanvas& canvas)
{
    if (!canvas.Begun())
        return {};
    const int width = canvas.Width();
    const int height = canvas.Height();
    auto* shades = new std::vector<std::uint8_t>(canvas.TakeShades());
    QImage image(
        shades->data(), width, height, width, QImage::Format_Indexed8,
        [](void* held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, shades);
    if (image.isNull()) {
        delete shades;
        return {};
    }
    image.setColorTable({ Rgb(PreviewPaper), Rgb(PreviewInk), Rgb(PreviewSegment) });
    return image;
}

ResultWindow::ResultWindow(QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Window)
    , Picture_(new ResultPicture(this))
    , Status(new QLabel(this))
{
    setObjectName(QStringLiteral("ResultWindow"));
    setFont(WindowFont());
    Status->setObjectName(QStringLiteral("ResultStatus"));
    Status->setContentsMargins(4, 2, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Picture_, 1);
    layout->addWidget(Status);
    resize(StartWidth, StartHeight);
    connect(Picture_, &ResultPicture::ViewChanged, this, &ResultWindow::UpdateStatus);
    Clear();
}

void ResultWindow::ShowBeside(const QWidget& mainWindow)
{
    // Placed when it first comes up, not when it is made: making its native window earlier would
    // make the main window's too, before the main window has taken its stored place.
    if (!Placed) {
        // Beside the main window rather than over it, so that its menu and buttons stay in reach
        // while the result is looked at; kept on the screen where it would stick out.
        create();
        const QRect main = mainWindow.frameGeometry();
        move(main.right() + 1 + Gap, main.top());
        KeepOnScreen(*this, mainWindow);
        Placed = true;
    }
    show();
    raise();
    activateWindow();
}

void ResultWindow::ShowResult(const SegmentList& list, PreviewCanvas* overview, int width,
    int height, const QString& fileName, float mmPerPixel)
{
    setWindowTitle(QStringLiteral("結果 - ") + QFileInfo(fileName).fileName());
    const QImage ink = overview != nullptr ? InkImage(*overview) : QImage();
    const double mm = mmPerPixel;
    Facts = QStringLiteral("%1 本　%2 × %3 画素　%4 × %5 mm（1 画素 %6 mm）")
                .arg(list.SegmentCount())
                .arg(width)
                .arg(height)
                .arg(width * mm, 0, 'f', 1)
                .arg(height * mm, 0, 'f', 1)
                .arg(mm, 0, 'f', 5);
    Picture_->SetResult(list, ink, width, height);
}

void ResultWindow::Clear()
{
    setWindowTitle(QStringLiteral("結果"));
    Facts.clear();
    Picture_->Clear();
}

QString ResultWindow::StatusText() const { return Status->text(); }

void ResultWindow::UpdateStatus()
{
    if (Picture_->Empty()) {
        Status->clear();
        return;
    }
    const double percent = Picture_->Geometry().Zoom() * 100;
    Status->setText(
        Facts + QStringLiteral("　表示 %1%").arg(percent, 0, 'f', percent < 10 ? 1 : 0));
}

} // namespace rastrel::shell
