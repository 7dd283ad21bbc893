// A picture read whole by the registry's road, for tests that look at its pixels: the reader's
// rows gathered in a raster, with what the read left besides them.
#pragma once

#include "formats/byte_source.h"
#include "formats/picture_formats.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace rastrel::test {

struct LoadedPicture {
    RasterImage Raster; // empty when the read left no rows (an icon, a metafile)
    LoadedRows Loaded;
};

inline LoadedPicture ReadWholePicture(std::string_view extension,
    std::span<const std::uint8_t> bytes, EncodedRows encoded = EncodedRows::Deliver)
{
    MemorySource source(bytes);
    RasterSink sink;
    const LoadedRows loaded = StandardPictureFormats().Read(extension, source, sink, encoded);
    return { sink.Take(), loaded };
}

inline LoadedPicture LoadWholePicture(
    const std::filesystem::path& fileName, EncodedRows encoded = EncodedRows::Deliver)
{
    RasterSink sink;
    const LoadedRows loaded = LoadPicture(fileName, sink, encoded);
    return { sink.Take(), loaded };
}

} // namespace rastrel::test
