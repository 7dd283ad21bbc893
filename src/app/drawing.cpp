#include "app/drawing.h"

#include "common/error.h"
#include "common/host.h"
#include "raster/cleanup.h"
#include "raster/picture_formats.h"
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
            RasterImage cleanDIB;
            const ConversionResult cleaned = Prepare || CleanupReadsEveryFormat
                ? CleanWithOptions(fileName, host, cleanDIB)
                : ConvertImageFile(fileName, PassCount, host, cleanDIB);
            if (cleaned == ConversionResult::Completed)
                Image6 = Picture::FromRasterImage(std::move(cleanDIB));
        } else {
            Image6 = LoadPicture(fileName);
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

ConversionResult Drawing::CleanWithOptions(
    const std::filesystem::path& fileName, Host& host, RasterImage& cleaned) const
{
    RasterImage picture;
    if (CleanupReadsEveryFormat && !BeginsWithBitmapSignature(fileName)) {
        picture = AssignPicture(LoadPicture(fileName));
        picture.SetPixelFormat24();
    } else {
        picture.LoadFromFile(fileName);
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
