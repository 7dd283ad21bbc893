#include "picture_preview.h"

#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "main_window_rules.h"
#include "raster/row_sink.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <vector>

namespace rastrel::shell {

namespace {

    // The colour value 0x00BBGGRR of pixel x of a row of 1, 4, 8 or 24 bits; an index past the
    // palette is black.
    std::int32_t ColourAt(const RowFormat& format, const std::uint8_t* row, std::int32_t x)
    {
        std::uint32_t index = 0;
        switch (format.BitCount) {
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
        return index < format.Palette.size() ? format.Palette[index] : 0;
    }

    // Reduces the picture as its rows arrive, in whatever order: each preview pixel sums the
    // colours of the picture pixels it covers, so only the preview's sums are held.
    class ShrinkingSink final : public RowSink {
    public:
        explicit ShrinkingSink(int side)
            : side_(side)
        {
        }

        void Begin(const RowFormat& format) override
        {
            format_ = format;
            const std::int64_t width = format.Width;
            const std::int64_t height = format.Height;
            const double scale
                = std::min({ 1.0, double(side_) / double(width), double(side_) / double(height) });
            outWidth_ = std::max(1, int(double(width) * scale + 0.5));
            outHeight_ = std::max(1, int(double(height) * scale + 0.5));
            columnOf_.resize(static_cast<std::size_t>(width));
            for (std::int64_t x = 0; x < width; ++x)
                columnOf_[static_cast<std::size_t>(x)] = int(x * outWidth_ / width);
            sums_.assign(
                static_cast<std::size_t>(outWidth_) * static_cast<std::size_t>(outHeight_), Sum {});
        }

        void Row(std::int32_t y, const std::uint8_t* pixels) override
        {
            const auto outRow = static_cast<std::size_t>(
                std::int64_t { y } * outHeight_ / std::max<std::int64_t>(format_.Height, 1));
            Sum* row = sums_.data() + outRow * static_cast<std::size_t>(outWidth_);
            for (std::int32_t x = 0; x < format_.Width; ++x) {
                const std::int32_t colour = ColourAt(format_, pixels, x);
                Sum& sum = row[columnOf_[static_cast<std::size_t>(x)]];
                sum.Red += colour & 0xFF;
                sum.Green += (colour >> 8) & 0xFF;
                sum.Blue += (colour >> 16) & 0xFF;
                ++sum.Count;
            }
        }

        QImage Image() const
        {
            if (sums_.empty())
                return {};
            QImage image(outWidth_, outHeight_, QImage::Format_RGB32);
            for (int y = 0; y < outHeight_; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                const Sum* row = sums_.data() + static_cast<std::size_t>(y) * outWidth_;
                for (int x = 0; x < outWidth_; ++x) {
                    const Sum& sum = row[x];
                    const std::uint64_t n = std::max<std::uint64_t>(sum.Count, 1);
                    line[x] = qRgb(int(sum.Red / n), int(sum.Green / n), int(sum.Blue / n));
                }
            }
            return image;
        }

    private:
        struct Sum {
            std::uint64_t Red = 0, Green = 0, Blue = 0, Count = 0;
        };
        int side_;
        RowFormat format_;
        int outWidth_ = 0;
        int outHeight_ = 0;
        std::vector<int> columnOf_;
        std::vector<Sum> sums_;
    };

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
    ShrinkingSink sink(side);
    SendRows(raster, sink);
    return sink.Image();
}

PicturePreview PreviewPicture(const QString& fileName, int side)
{
    PicturePreview preview { {}, QStringLiteral("(なし)") };
    if (!QFileInfo(fileName).isFile())
        return preview;
    try {
        const std::filesystem::path path = ToPath(fileName);
        const std::string extension = FileExtension(path);
        const PictureFormat* format = StandardPictureFormats().Find(extension);
        if (format == nullptr)
            return preview;
        // A format that must be read whole for its facts is not read at all when the file is
        // large, so that moving through a folder never stalls the dialog.
        if (format->InfoReadsWholeFile && QFileInfo(fileName).size() > MaxWholeReadBytes) {
            preview.Text
                = QStringLiteral("大きなファイル (%1 MB)").arg(QFileInfo(fileName).size() >> 20);
            return preview;
        }
        // The header alone first: a huge picture shows its facts without being decoded.
        FileSource source(path);
        const PictureInfo info = ReadPictureInfo(extension, source);
        preview.Text = InfoText(info);
        if (std::int64_t { info.Width } * info.Height > MaxPreviewPixels || side < 1)
            return preview;
        ShrinkingSink sink(side);
        const LoadedRows loaded
            = StandardPictureFormats().Read(extension, source, sink, EncodedRows::Deliver);
        if (loaded.Missing == MissingRows::None)
            preview.Image = sink.Image();
    } catch (const std::exception&) {
        // A file whose header was read but whose pixels were refused keeps its text.
    }
    return preview;
}

} // namespace rastrel::shell
