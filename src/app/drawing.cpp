#include "app/drawing.h"

#include "app/conversion_input.h"
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "common/host.h"
#include "formats/bitmap_file.h"
#include "raster/ink_mask.h"
#include "trace/scan_line.h"

#include <memory>

namespace rastrel {
namespace {

    // Hands every row to two sinks, as if each were read on its own.
    class TeeSink final : public RowSink {
    public:
        TeeSink(RowSink& first, RowSink* second)
            : first_(first)
            , second_(second)
        {
        }

        void Begin(const RowFormat& format) override
        {
            first_.Begin(format);
            if (second_ != nullptr)
                second_->Begin(format);
        }

        void Row(std::int32_t y, const std::uint8_t* pixels) override
        {
            first_.Row(y, pixels);
            if (second_ != nullptr)
                second_->Row(y, pixels);
        }

    private:
        RowSink& first_;
        RowSink* second_;
    };

} // namespace

ConversionResult Drawing::ScanData(const std::filesystem::path& fileName, Host& host)
{
    DataReady = false;
    ChosenThreshold.reset();
    Straightening = {};
    host.Cancelled = false;
    // Stays Cancelled when the user cancels during the cleanup and the trace never runs.
    ConversionResult result = ConversionResult::Cancelled;
    host.BeginWork(ConvertCaption, true);
    host.ProcessMessages();
    List.Clear();
    try {
        if (Load(fileName, host) == ConversionResult::Completed && !host.Cancelled)
            result = ScanData1(host);
    } catch (...) {
        Image6.Clear();
        host.EndWork();
        throw;
    }
    host.EndWork();
    if (!host.Cancelled && result == ConversionResult::Completed)
        DataReady = true;
    return result;
}

ConversionResult Drawing::Load(const std::filesystem::path& fileName, Host& host)
{
    Overview.reset();
    if (KeepOverview)
        Overview = std::make_unique<PreviewCanvas>(PreviewCanvas::Reduced());
    if (PassCount != 0) {
        CleanupPlanesSink planes(true, host.Pool);
        TeeSink rows(planes, Overview.get());
        const InputRead read = ReadInput(Reading(), fileName, rows);
        ChosenThreshold = read.ChosenThreshold;
        if (read.Loaded.Missing == MissingRows::NotARaster)
            // An icon or a metafile, which cannot become a raster to clean.
            static_cast<void>(AssignPicture(Picture::WithoutPixels(read.Loaded.Kind)));
        InkMask cleanDIB;
        const ConversionResult cleaned = CleanPlanes(planes.Finish(), PassCount, host, cleanDIB);
        if (cleaned == ConversionResult::Completed)
            Image6 = Picture::FromInk(PictureKind::RasterImage, std::move(cleanDIB));
        return cleaned;
    }
    // The rows go straight into the ink the trace reads; the picture is never held.
    InkMaskSink ink(host.Pool);
    TeeSink rows(ink, Overview.get());
    const InputRead read = ReadInput(Reading(), fileName, rows);
    ChosenThreshold = read.ChosenThreshold;
    const LoadedRows& loaded = read.Loaded;
    switch (loaded.Missing) {
    case MissingRows::None:
        Image6 = Picture::FromInk(loaded.Kind, ink.Take(), loaded.Dpi);
        break;
    case MissingRows::NotARaster:
        Image6 = Picture::WithoutPixels(loaded.Kind);
        break;
    case MissingRows::RunLengthEncoded:
        // Held as stored, so that the trace fails on it as on any encoded picture.
        Image6 = Picture::FromRasterImage(RasterImage::Encoded(loaded.Width, loaded.Height,
                                              loaded.Encoding, loaded.TopDown, {}, {}),
            loaded.Dpi);
        break;
    }
    return ConversionResult::Completed;
}

ConversionResult Drawing::ScanData1(Host& host)
{
    if (!List.ResetSegments()) {
        host.ShowMessage(MemoryFailureText);
        return ConversionResult::NoStorage;
    }
    if (Image6.Ink())
        return Straighten(ScanLine(Image6.TakeInk(), PassCount, List, host), host);
    // The working raster takes the pixels over instead of copying them: the copy would be
    // released at once, and a large scan would need its memory twice.
    std::unique_ptr<RasterImage> workDIB;
    try {
        workDIB = std::make_unique<RasterImage>(AssignPicture(std::move(Image6)));
    } catch (const std::exception&) {
        Image6.Clear();
        host.ShowMessage(NotReadableText);
        return ConversionResult::NotConvertible;
    }
    Image6.Clear();
    return Straighten(ScanLine(std::move(workDIB), PassCount, List, host), host);
}

ConversionResult Drawing::Straighten(ConversionResult traced, const Host& host)
{
    if (traced == ConversionResult::Completed && !host.Cancelled)
        Straightening
            = rastrel::Straighten(List, { MergeLines, MergeTolerance, Deskew }, host.Pool);
    return traced;
}

WriterResult Drawing::SaveData(const std::filesystem::path& fileName, SaveMode mode, Host& host)
{
    host.ProcessMessages();
    host.BeginWork(SaveCaption(fileName, mode), false);
    WriterResult result = WriterResult::Failed;
    try {
        result = SaveFormatFor(mode).Save(fileName, List, ScaleFactor, host);
    } catch (...) {
        host.EndWork();
        throw;
    }
    host.EndWork();
    if (result == WriterResult::Written)
        host.ShowMessage(SaveDoneText);
    return result;
}

} // namespace rastrel
