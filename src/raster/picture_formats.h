// Loading a picture file by its extension for the direct road (no cleanup): ".bmp" through the
// device bitmap (decoded to its own depth), ".dib" through the raster image itself (run-length
// encoding kept). The extension is compared without regard to case.
#pragma once

#include "raster/raster_image.h"

#include <filesystem>
#include <string>

namespace rastrel {

// The extension of the file-name part after its last ".", without the dot; empty without one.
std::string PictureExtension(const std::filesystem::path& fileName);

// Throws Error "拡張子 .%s の画像形式は処理できません" for an extension no format claims, or the
// reader's error for a file it cannot read.
RasterImage LoadPicture(const std::filesystem::path& fileName);

} // namespace rastrel
