#include "app/conversion_input.h"

#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "formats/bitmap_file.h"
#include "formats/byte_source.h"
#include "raster/ink_mask.h"

namespace rastrel {

ConversionResult ConvertImageFile(
    const std::filesystem::path& fileName, int passCount, Host& host, InkMask& cleaned)
{
    CleanupPlanes planes = [&] {
        FileSource file(fileName);
        CleanupPlanesSink sink;
        static_cast<void>(ReadBitmapRows(file, sink, EncodedRows::Deliver));
        return sink.Finish();
    }();
    return CleanPlanes(std::move(planes), passCount, host, cleaned);
}

} // namespace rastrel
