/*
 * Chooses a reader by the lower-cased extension of a picture file and returns the raster it gives,
 * refusing any other extension with an Error.
 */
#include "raster/picture_formats.h"

#include "common/error.h"
#include "raster/bitmap_file.h"

#include <algorithm>

namespace rastrel {

std::string PictureExtension(const std::filesystem::path& fileName)
{
    const std::string name = fileName.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    // Folding A to Z by hand keeps the locale out of it: "Plan.BMP" gives "bmp", and other bytes
    // pass unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext;
}

RasterImage LoadPicture(const std::filesystem::path& fileName)
{
    const std::string ext = PictureExtension(fileName);
    if (ext == "bmp")
        return ReadBitmapFile(fileName, BitmapFlavour::DeviceBitmap);
    if (ext == "dib") {
        RasterImage raster;
        raster.LoadFromFile(fileName);
        return raster;
    }
    throw Error("拡張子 ." + ext + " の画像形式は処理できません");
}

} // namespace rastrel
