// Which reader and which sink a conversion uses: the cleanup's own bitmap reader or the picture
// formats, straight into the trace's ink or into the cleanup's planes.
#pragma once

#include "common/outcome.h"

#include <filesystem>

namespace rastrel {

class Host;
class InkMask;

// Reads `fileName` with the raster image's own reader (Windows bitmaps only, whatever the
// extension) and cleans it as CleanPicture does; the rows go straight into the cleanup's planes
// as the file is read. A file the reader refuses throws its Error before any pass runs or any
// host call is made. `cleaned` receives the ink of the cleaned picture.
ConversionResult ConvertImageFile(
    const std::filesystem::path& fileName, int passCount, Host& host, InkMask& cleaned);

} // namespace rastrel
