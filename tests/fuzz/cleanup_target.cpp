// A fuzz target for the cleanup road: the input is read by the raster image's own bitmap reader,
// its run-length rows are expanded, two cleanup iterations run on it and the cleaned picture is
// traced, as a conversion with cleanup does. The same input read as the conversion reads a file,
// in windows of a few bytes straight into the cleanup's planes, must give every pixel the class
// it has in the expanded picture.
#include "fuzz_conversion.h"

#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "common/host.h"
#include "formats/bitmap_file.h"
#include "raster/raster_image.h"
#include "support/tiny_window_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

// Few iterations: each one is twelve passes over the picture, and the later ones mostly find
// nothing left to change.
constexpr int PassCount = 2;

void ExpectSamePlanes(std::span<const std::uint8_t> file, const rastrel::RasterImage& expanded)
{
    using namespace rastrel;
    test::TinyWindowSource source(file, file.empty() ? 1 : 1 + file.back() % 16);
    CleanupPlanesSink sink;
    const CleanupPlanes streamed = [&] {
        static_cast<void>(ReadBitmapRows(source, sink, EncodedRows::Deliver));
        return sink.Finish();
    }();
    const CleanupPlanes whole(expanded);
    bool same = streamed.Width() == whole.Width() && streamed.Height() == whole.Height();
    for (std::int32_t y = 0; same && y < whole.Height(); ++y)
        for (std::int32_t x = 0; same && x < whole.Width(); ++x)
            same = streamed.ClassAt(x, y) == whole.ClassAt(x, y);
    if (!same) {
        std::fprintf(stderr, "read in windows, the planes differ from the expanded picture's\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rastrel;
    if (size > fuzz::MaxInputBytes)
        return 0;
    RasterImage loaded;
    try {
        // The raster image's reader keeps run-length rows encoded, so nothing of the claimed
        // size is allocated before the bound below.
        loaded = ParseBitmap(std::span<const std::uint8_t>(data, size), BitmapFlavour::RasterImage);
        if (static_cast<std::uint64_t>(loaded.Width()) * static_cast<std::uint64_t>(loaded.Height())
            > fuzz::MaxCleanedPixels)
            return 0;
        loaded.Decode();
    } catch (const Error&) {
        return 0;
    }
    ExpectSamePlanes(std::span<const std::uint8_t>(data, size), loaded);
    SilentHost host;
    auto cleaned = std::make_unique<RasterImage>();
    try {
        if (CleanPicture(loaded, PassCount, host, *cleaned) != ConversionResult::Completed)
            return 0;
    } catch (const Error&) {
        return 0;
    }
    loaded = RasterImage();
    fuzz::TracePicture(std::move(cleaned), PassCount);
    return 0;
}
