// TIFF pictures through libtiff: the first page of a file, bilevel (CCITT G3/G4 and the rest),
// grey, palette and colour, stripped or tiled. Bilevel pages stay at 1 bit per pixel; grey and
// palette pages keep a palette; colour becomes 24 bits with any alpha laid over white.
#pragma once

#include "formats/decode_common.h"

#include <cstdint>
#include <optional>
#include <span>

namespace rastrel {

// Whether the bytes start like a TIFF file (either byte order, classic or BigTIFF).
bool LooksLikeTiff(std::span<const std::uint8_t> file);

// The first page's size, decoded depth and resolution (XResolution and YResolution in the
// ResolutionUnit; none when the unit is "none" or the values are missing). libtiff reads the
// first directory through the source, wherever in the file it lies, and no strip or tile. Throws
// Error.
PictureInfo ReadTiffInfo(ByteSource& source);

// Reads the first page from a source, its rows handed to the sink from the top as libtiff
// decodes them: a row of samples at a time from strips (one row of each sample plane when the
// planes are stored apart), a row of tiles at a time from tiles. Throws Error with libtiff's first
// error text for a file it cannot read.
std::optional<Resolution> ReadTiffRows(ByteSource& source, RowSink& sink);

} // namespace rastrel
