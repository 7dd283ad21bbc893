#include "app/drawing.h"

#include "app/conversion_input.h"
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "common/host.h"
#include "formats/bitmap_file.h"
#include "formats/picture_formats.h"
#include "raster/ink_mask.h"
#include "trace/scan_line.h"

#include <fstream>
#include <memory>

namespace rastrel {

ConversionResult Drawing::ScanData(const std::filesystem::path& fileName, Host& host)
{
    DataReady = false;
    host.Cancelled = false;
    // Stays Cancelled when the user cancels during the cleanup and the trace never runs.
    ConversionResult result = ConversionResult::Cancelled;
    host.BeginWork(ConvertCaption, true);
    host.ProcessMessages();
    List.Clear();
    try {
        if (PassCount != 0) {
            if (Prepare) {
                RasterImage cleanDIB;
                if (CleanWithOptions(fileName, host, cleanDIB) == ConversionResult::Completed)
                    Image6 = Picture::FromRasterImage(std::move(cleanDIB));
            } else {
                InkMask cleanDIB;
                if (CleanFile(fileName, host, cleanDIB) == ConversionResult::Completed)
                    Image6 = Picture::FromInk(PictureKind::RasterImage, std::move(cleanDIB));
            }
        } else if (Prepare) {
            Image6 = LoadPicture(fileName);
        } else {
            // The rows go straight into the ink the trace reads; the picture is never held.
            InkMaskSink ink;
            LoadedRows loaded = LoadPictureRows(fileName, ink);
            Image6 = loaded.Delivered ? Picture::FromInk(loaded.Kind, ink.Take(), loaded.Dpi)
                                      : std::move(loaded.Whole);
        }
        if (!host.Cancelled)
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

ConversionResult Drawing::ScanData1(Host& host)
{
    if (!List.ResetSegments()) {
        host.ShowMessage(MemoryFailureText);
        return ConversionResult::NoStorage;
    }
    if (Image6.Ink())
        return ScanLine(Image6.TakeInk(), PassCount, List, host);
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
    // On the cleanup road the picture was prepared before it was cleaned.
    if (Prepare && PassCount == 0)
        Prepare(*workDIB);
    return ScanLine(std::move(workDIB), PassCount, List, host);
}

namespace {

    bool BeginsWithBitmapSignature(const std::filesystem::path& fileName)
    {
        std::ifstream file(fileName, std::ios::binary);
        char magic[2] = {};
        return file.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
    }

} // namespace

ConversionResult Drawing::CleanFile(
    const std::filesystem::path& fileName, Host& host, InkMask& cleaned) const
{
    if (!CleanupReadsEveryFormat || BeginsWithBitmapSignature(fileName))
        return ConvertImageFile(fileName, PassCount, host, cleaned);
    CleanupPlanesSink planes;
    LoadedRows loaded = LoadPictureRows(fileName, planes);
    if (loaded.Delivered)
        return CleanPlanes(planes.Finish(), PassCount, host, cleaned);
    // No rows: an icon or a metafile, which cannot become a raster.
    RasterImage picture = AssignPicture(std::move(loaded.Whole));
    picture.SetPixelFormat24();
    return CleanPlanes(CleanupPlanes(picture), PassCount, host, cleaned);
}

ConversionResult Drawing::CleanWithOptions(
    const std::filesystem::path& fileName, Host& host, RasterImage& cleaned) const
{
    RasterImage picture;
    if (CleanupReadsEveryFormat && !BeginsWithBitmapSignature(fileName)) {
        picture = AssignPicture(LoadPicture(fileName));
        picture.SetPixelFormat24();
    } else {
        LoadFromFile(picture, fileName);
        picture.Decode();
    }
    if (Prepare)
        Prepare(picture);
    return CleanPicture(picture, PassCount, host, cleaned);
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
