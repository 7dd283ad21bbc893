#include "picture_preview.h"

#include "formats/picture_formats.h"
#include "main_window_rules.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <vector>

namespace rastrel::shell {

namespace {

    // The colour value 0x00BBGGRR of pixel x of a row of an uncompressed raster.
    std::int32_t ColourAt(const RasterImage& raster, const std::uint8_t* row, std::int32_t x)
    {
        std::uint32_t index = 0;
        switch (raster.BitCount()) {
        case 1:
            index = (row[x / 8] >> (7 - x % 8)) & 1u;
            break;
        case 4:
            index = x % 2 ? row[x / 2] & 0x0Fu : row[x / 2] >> 4;
            break;
        case 8:
            index = row[x];
            break;
        default: {
            const std::uint8_t* pixel = row + 3 * static_cast<std::size_t>(x);
            return pixel[2] | pixel[1] << 8 | pixel[0] << 16;
        }
        }
        const auto& palette = raster.Palette();
        return index < palette.size() ? palette[index] : 0;
    }

    QImage Reduce(const RasterImage& raster, int side)
    {
        const std::int64_t width = raster.Width();
        const std::int64_t height = raster.Height();
        const double scale
            = std::min({ 1.0, double(side) / double(width), double(side) / double(height) });
        const int outWidth = std::max(1, int(double(width) * scale + 0.5));
        const int outHeight = std::max(1, int(double(height) * scale + 0.5));

        std::vector<int> columnOf(static_cast<std::size_t>(width));
        for (std::int64_t x = 0; x < width; ++x)
            columnOf[static_cast<std::size_t>(x)] = int(x * outWidth / width);

        QImage image(outWidth, outHeight, QImage::Format_RGB32);
        struct Sum {
            std::uint64_t Red = 0, Green = 0, Blue = 0, Count = 0;
        };
        std::vector<Sum> sums(static_cast<std::size_t>(outWidth));
        auto flush = [&](int outRow) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(outRow));
            for (int i = 0; i < outWidth; ++i) {
                Sum& sum = sums[static_cast<std::size_t>(i)];
                const std::uint64_t n = std::max<std::uint64_t>(sum.Count, 1);
                line[i] = qRgb(int(sum.Red / n), int(sum.Green / n), int(sum.Blue / n));
                sum = Sum {};
            }
        };
        int outRow = 0;
        for (std::int64_t y = 0; y < height; ++y) {
            const int row = int(y * outHeight / height);
            if (row != outRow) {
                flush(outRow);
                outRow = row;
            }
            const std::uint8_t* bytes = raster.Row(std::int32_t(y));
            for (std::int64_t x = 0; x < width; ++x) {
                const std::int32_t colour = ColourAt(raster, bytes, std::int32_t(x));
                Sum& sum = sums[static_cast<std::size_t>(columnOf[static_cast<std::size_t>(x)])];
                sum.Red += colour & 0xFF;
                sum.Green += (colour >> 8) & 0xFF;
                sum.Blue += (colour >> 16) & 0xFF;
                ++sum.Count;
            }
        }
        flush(outRow);
        return image;
    }

    QString InfoText(const PictureInfo& info)
    {
        QString text = QStringLiteral("%1 × %2").arg(info.Width).arg(info.Height);
        if (info.BitCount > 0)
            text += QStringLiteral(", %1 ビット").arg(info.BitCount);
        if (info.Dpi)
            text += QStringLiteral(", %1 dpi").arg(qRound(info.Dpi->X));
        return text;
    }

} // namespace

QImage ScaledDown(const RasterImage& raster, int side)
{
    if (raster.Empty() || side < 1)
        return {};
    if (raster.GetCompression() != Compression::None) {
        RasterImage expanded = raster;
        expanded.Decode();
        return Reduce(expanded, side);
    }
    return Reduce(raster, side);
}

PicturePreview PreviewPicture(const QString& fileName, int side)
{
    PicturePreview preview { {}, QStringLiteral("(なし)") };
    const QFileInfo file(fileName);
    if (!file.isFile())
        return preview;
    // Reading the facts of a built-in format decodes the whole file, so a large file is not read
    // at all.
    if (file.size() > MaxPreviewFileBytes) {
        preview.Text = QStringLiteral("大きなファイル (%1 MB)").arg(file.size() >> 20);
        return preview;
    }
    try {
        const std::filesystem::path path = ToPath(fileName);
        const PictureFormat* format = StandardPictureFormats().Find(PictureExtension(path));
        if (format == nullptr)
            return preview;
        // The plug-in slot's decoders read the header alone: a small file of a huge picture is
        // caught before its pixels are decoded.
        if (format->Filter) {
            const PictureInfo info = ReadPictureInfo(path);
            preview.Text = InfoText(info);
            if (std::int64_t { info.Width } * info.Height > MaxPreviewPixels)
                return preview;
        }
        const Picture picture = LoadPicture(path);
        const PictureInfo info = picture.Info();
        preview.Text = InfoText(info);
        if (const RasterImage* raster = picture.Raster();
            raster && std::int64_t { info.Width } * info.Height <= MaxPreviewPixels)
            preview.Image = ScaledDown(*raster, side);
    } catch (const std::exception&) {
        // A file whose header was read but whose pixels were refused keeps its text.
    }
    return preview;
}

} // namespace rastrel::shell
