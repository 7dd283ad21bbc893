// A fuzz target for the cleanup road: the input is read by the raster image's own bitmap reader,
// its run-length rows are expanded, two cleanup iterations run on it and the cleaned picture is
// traced, as a conversion with cleanup does.
#include "fuzz_conversion.h"

#include "common/error.h"
#include "common/host.h"
#include "raster/bitmap_file.h"
#include "raster/cleanup.h"
#include "raster/raster_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

// Few iterations: each one is twelve passes over the picture, and the later ones mostly find
// nothing left to change.
constexpr int PassCount = 2;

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
