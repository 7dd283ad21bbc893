// Windows metafiles, both the 16-bit kind (with or without the placeable header in front) and
// the enhanced kind: the record structure is walked to its end-of-file record and the bytes are
// kept. A metafile is a picture of its own kind; it never becomes the working raster.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rastrel {

struct Metafile {
    bool Enhanced = false;
    // The placeable header's bounding box in logical units, or the enhanced header's frame in
    // 0.01 mm; all 0 for a 16-bit metafile without the placeable header.
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::uint16_t UnitsPerInch = 0; // placeable header only
    std::uint32_t RecordCount = 0; // end-of-file record included
    std::vector<std::uint8_t> Bytes; // the whole file
};

// Throws Error for a file that is neither kind, or whose records leave the file or never reach
// the end-of-file record. Either kind is read whatever the file's extension.
Metafile DecodeMetafile(std::span<const std::uint8_t> file);

} // namespace rastrel
