// Reads Windows bitmap files into a RasterImage, in the two flavours the program needs: the
// raster image's own reader and the device bitmap of the direct road. Every size and offset a file
// gives is checked against the file length and the pixel memory cap before it is used, so a
// malformed file ends in an Error, never in a read outside the file.
#pragma once

#include "formats/byte_source.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace rastrel {

// Both read the 12-, 40-, 108- and 124-byte information headers with the same pixels; they differ
// in what becomes of run-length encoded pixels.
enum class BitmapFlavour {
    // RLE8/RLE4 pixels stay encoded.
    RasterImage,
    // RLE8/RLE4 pixels are decoded at load, at their depth.
    DeviceBitmap,
};

// Facts about the file that the raster itself does not keep.
struct BitmapInfo {
    std::uint32_t HeaderSize = 0; // bytes of the information header: 12, 40, 108 or 124
    std::int32_t FileBitCount = 0; // bits per pixel as stored, before 16 and 32 become 24
    std::uint32_t FileCompression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    bool TopDown = false; // rows stored from the top (negative height)
    // Resolution in pixels per metre as the header gives it; 0 when absent (12-byte header).
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
};

// What becomes of run-length encoded rows when a bitmap is read row by row.
enum class EncodedRows {
    Deliver, // decoded at their depth (pixels the stream never writes are index 0)
    CheckOnly, // the stream is walked for its errors and no row is delivered
};

struct BitmapRows {
    BitmapInfo Info;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    Compression StoredCompression = Compression::None;
    bool Delivered = false; // false: an encoded picture that was only checked
};

// Reads and checks the headers of a bitmap file as ReadBitmapRows does, and no pixels.
BitmapRows ReadBitmapHeader(ByteSource& source);

// Reads a bitmap file in pieces and delivers its rows to `sink` (16 and 32 bits as 24 through
// their colour masks). Every header field is checked before the sink is begun; a fault in the
// pixels (a run-length stream that leaves the picture) throws Error part-way, after some rows.
BitmapRows ReadBitmapRows(ByteSource& source, RowSink& sink, EncodedRows encoded);

// Reads the bytes of a whole bitmap file. 16- and 32-bit pixels become 24 bits through their
// colour masks. Throws Error for anything that is not a bitmap of the kinds the flavour reads;
// `info`, when given, is filled only on success.
RasterImage ParseBitmap(
    std::span<const std::uint8_t> file, BitmapFlavour flavour, BitmapInfo* info = nullptr);

// Reads a Windows bitmap file (12-, 40-, 108- or 124-byte information header) into `image`,
// whatever its extension, as the raster image's own reader: run-length encoded rows stay encoded.
// Replaces the content; throws Error and leaves the content unchanged on any failure.
void LoadFromFile(RasterImage& image, const std::filesystem::path& fileName);

// Reads a bitmap file from disk; opening failures throw Error with the user's file-error texts.
RasterImage ReadBitmapFile(
    const std::filesystem::path& fileName, BitmapFlavour flavour, BitmapInfo* info = nullptr);

} // namespace rastrel
