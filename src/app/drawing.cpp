#include "app/drawing.h"

#include "common/host.h"
#include "common/error.h"
#include "export/dxf_writer.h"
#include "export/jwc_writer.h"
#include "export/text_writer.h"
#include "raster/cleanup.h"
#include "raster/picture_formats.h"
#include "trace/scan_line.h"

namespace rastrel {

void Drawing::ScanData(const std::filesystem::path& fileName, Host& host)
{
    DataReady = false;
    host.Cancelled = false;
    int result = -1;
    host.BeginWork(ConvertCaption, true);
    host.ProcessMessages();
    List.Clear();
    try {
        if (PassCount != 0) {
            RasterImage cleanDIB;
            if (ConvertImageFile(fileName, PassCount, host, cleanDIB) == CleanupCompleted)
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
    if (!host.Cancelled && result == ConversionCompleted)
        DataReady = true;
}

int Drawing::ScanData1(Host& host)
{
    if (!List.ResetSegments()) {
        host.ShowMessage(MemoryFailureText);
        return ConversionNoStorage;
    }
    // The working raster takes the pixels over instead of copying them: the copy would be
    // released at once, and a large scan would need its memory twice.
    std::unique_ptr<RasterImage> workDIB;
    try {
        workDIB = std::make_unique<RasterImage>(AssignPicture(std::move(Image6)));
    } catch (const std::exception&) {
        Image6.Clear();
        host.ShowMessage(NotReadableText);
        return ConversionNotConvertible;
    }
    Image6.Clear();
    return ScanLine(std::move(workDIB), PassCount, List, host);
}

std::string SaveCaption(const std::filesystem::path& fileName, std::int32_t mode)
{
    const std::string path = fileName.string();
    const auto cut = path.find_last_of("\\/:");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const char* format = mode == 2 ? "DXF形式で保存中"
        : mode == 3                ? "JWC形式で保存中"
                                   : "Txt形式で保存中";
    return name + "を" + format;
}

int Drawing::SaveWith(const std::filesystem::path& fileName, std::int32_t mode, Host& host) const
{
    // Any mode but DXF and JWC writes coordinate text.
    if (mode == static_cast<std::int32_t>(SaveMode::Dxf))
        return SaveData2(fileName, List, ScaleFactor, host);
    if (mode == static_cast<std::int32_t>(SaveMode::Jwc))
        return SaveData3(fileName, List, ScaleFactor, host);
    return SaveData1(fileName, List, ScaleFactor, host);
}

void Drawing::SaveData(const std::filesystem::path& fileName, std::int32_t mode, Host& host)
{
    host.ProcessMessages();
    host.BeginWork(SaveCaption(fileName, mode), false);
    int result = 1;
    try {
        result = SaveWith(fileName, mode, host);
    } catch (...) {
        host.EndWork();
        throw;
    }
    host.EndWork();
    if (result == 0)
        host.ShowMessage(SaveDoneText);
}

} // namespace rastrel
