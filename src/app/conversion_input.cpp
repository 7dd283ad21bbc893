#include "app/conversion_input.h"

#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "common/host.h"
#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "raster/ink_mask.h"
#include "raster/threshold.h"

#include <array>
#include <optional>
#include <string>

namespace rastrel {
namespace {

    bool BeginsWithBitmapSignature(ByteSource& source)
    {
        std::array<std::uint8_t, 2> magic {};
        return source.ReadAt(0, magic) == 2 && magic[0] == 'B' && magic[1] == 'M';
    }

    // One read of the file from the start, by the reader the choice names.
    class Road {
    public:
        Road(const ReadingChoice& choice, const std::filesystem::path& fileName, ReadingFor purpose)
            : extension_(FileExtension(fileName))
        {
            const bool cleanup = choice.PassCount != 0;
            // Only the trace without a threshold leaves run-length encoded rows as stored: the
            // threshold and the cleanup read pixels, and so does the preview.
            encoded_ = !cleanup && purpose == ReadingFor::Trace
                    && choice.Threshold.Mode == ThresholdMode::ExactBlack
                ? EncodedRows::CheckOnly
                : EncodedRows::Deliver;
            if (cleanup) {
                try {
                    source_.emplace(fileName);
                } catch (const Error&) {
                    // A file that cannot be opened is no bitmap: the picture formats' road says
                    // why it cannot be read, its unknown extension first.
                    if (!choice.CleanupReadsEveryFormat)
                        throw;
                }
                bitmapReader_ = source_
                    && (!choice.CleanupReadsEveryFormat || BeginsWithBitmapSignature(*source_));
            }
            if (bitmapReader_)
                return;
            // The extension is checked before the file is opened, as a load does.
            static_cast<void>(StandardPictureFormats().Lookup(extension_));
            if (!source_)
                source_.emplace(fileName);
        }

        LoadedRows Read(RowSink& sink)
        {
            if (!bitmapReader_)
                return StandardPictureFormats().Read(extension_, *source_, sink, encoded_);
            const BitmapRows read = ReadBitmapRows(*source_, sink, EncodedRows::Deliver);
            return { PictureKind::RasterImage,
                ResolutionFromDensity(
                    read.Info.XPelsPerMeter, read.Info.YPelsPerMeter, DensityUnit::Metre, 1) };
        }

    private:
        std::optional<FileSource> source_;
        std::string extension_;
        bool bitmapReader_ = false;
        EncodedRows encoded_ = EncodedRows::Deliver;
    };

} // namespace

InputRead ReadInput(const ReadingChoice& choice, const std::filesystem::path& fileName,
    RowSink& sink, ReadingFor purpose)
{
    Road road(choice, fileName, purpose);
    switch (choice.Threshold.Mode) {
    case ThresholdMode::ExactBlack:
        return { road.Read(sink), std::nullopt };
    case ThresholdMode::Level: {
        ThresholdSink threshold(sink, choice.Threshold.Level);
        return { road.Read(threshold), std::nullopt };
    }
    case ThresholdMode::Auto:
        break;
    }
    LuminanceHistogram histogram;
    LoadedRows counted = road.Read(histogram);
    // A picture without rows has no level to choose; the second read would give nothing more.
    if (counted.Missing != MissingRows::None)
        return { counted, std::nullopt };
    const int level = OtsuThreshold(histogram.Counts());
    ThresholdSink threshold(sink, level);
    return { road.Read(threshold), level };
}

ConversionResult ConvertImageFile(
    const std::filesystem::path& fileName, int passCount, Host& host, InkMask& cleaned)
{
    CleanupPlanes planes = [&] {
        FileSource file(fileName);
        CleanupPlanesSink sink(true, host.Pool);
        static_cast<void>(ReadBitmapRows(file, sink, EncodedRows::Deliver));
        return sink.Finish();
    }();
    return CleanPlanes(std::move(planes), passCount, host, cleaned);
}

} // namespace rastrel
