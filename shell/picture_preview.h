// The open dialog's preview of a picture file, made by the program's own decoders: the pixels
// averaged down to fit a square of a given side as they are read, and a line with the size and
// depth from the header. Pictures of very many pixels are not decoded at all, so moving through a
// folder of big scans never stalls the dialog.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

namespace rastrel {
class RasterImage;
}

namespace rastrel::shell {

// A larger icon or metafile, which would be read whole, is not read at all.
inline constexpr std::int64_t MaxWholeReadBytes = std::int64_t { 32 } << 20;
// A picture of more pixels shows its facts without the picture.
inline constexpr std::int64_t MaxPreviewPixels = std::int64_t { 64 } << 20;

struct PicturePreview {
    QImage Image; // null when the pixels are not shown
    // "2480 × 3508, 1 ビット"; "大きなファイル (40 MB)" for a large icon or metafile, which
    // is not read; "(なし)" for a file no decoder reads
    QString Text;
};

// Never throws: a file that cannot be read gives no image and the text "(なし)".
PicturePreview PreviewPicture(const QString& fileName, int side = 160);

// The raster reduced to fit `side` × `side` (never enlarged), each pixel the average of the source
// pixels it covers, so thin lines stay visible as grey. A run-length encoded raster is expanded
// first. An empty raster gives a null image.
QImage ScaledDown(const RasterImage& raster, int side);

} // namespace rastrel::shell
