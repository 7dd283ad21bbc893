// JPEG pictures through libjpeg-turbo: grey pictures become 8 bits with a grey palette; YCbCr,
// RGB and CMYK pictures (Adobe's inverted CMYK included) become 24 bits.
#pragma once

#include "formats/decode_common.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rastrel {

// Whether the bytes start with a JPEG start-of-image marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> file);

// The size, decoded depth and the JFIF density (none without a JFIF marker or with density unit
// 0, which gives an aspect ratio only), read through libjpeg as far as the first scan. Throws
// Error.
PictureInfo ReadJpegInfo(ByteSource& source);

// Reads the file through libjpeg one row at a time and hands each row to the sink; libjpeg
// holds a row of blocks, or the coefficients of the whole picture when the file has several
// scans (progressive files). Throws Error with libjpeg's text for a file it cannot read. Data
// that ends early or is damaged inside the compressed pixels fails too, although libjpeg itself
// only warns of it, and so does a file too short for the picture it claims (see ScansFit).
std::optional<Resolution> ReadJpegRows(ByteSource& source, RowSink& sink);

// For JPEG streams that another format holds (a TIFF strip or tile, its tables first): whether
// the stream has data enough for the picture its header claims, by the bound ReadJpegRows holds a
// file to before libjpeg reserves anything for it. True as well when libjpeg cannot read the
// stream's header, which its decoding will then refuse in its own words.
bool JpegScansFitTheirData(ByteSource& stream);

// Whether one of libjpeg's messages is a warning that the data ended early or was damaged, so
// that libjpeg made up the pixels after it: the warnings ReadJpegRows fails on.
bool MeansMadeUpPixels(std::string_view message);

} // namespace rastrel
