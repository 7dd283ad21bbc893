// Picture files made in memory for tests, from a 24-bit picture of pictures.h: TIFF, PNG, JPEG and
// GIF through the libraries' own writers, Netpbm, icons and metafiles by hand, bitmaps through
// BitmapBuilder. Bilevel forms take exactly the black pixels as ink; grey forms take a pixel's
// red byte as its level; palette forms take the picture's own colours.
#pragma once

#include "raster/raster_image.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rastrel::test {

using Bytes = std::vector<std::uint8_t>;

enum class TiffCompression { None, PackBits, Lzw, Deflate, Group3, Group4 };

enum class TiffKind {
    MinIsWhite1, // bilevel, 0 white
    MinIsBlack1, // bilevel, 0 black
    Grey4,
    Grey8,
    Grey16,
    MinIsWhite8, // grey with 0 white
    Palette4,
    Palette8,
    Rgb8,
    Rgba8, // unassociated alpha from TiffOptions::Alpha
    Rgb16,
    Cmyk8,
    YCbCrJpeg, // RGB stored as JPEG-compressed YCbCr; TiffOptions::Compression is ignored
    Grey2, // four levels from the red byte's top two bits
    Palette2,
};

struct TiffOptions {
    TiffCompression Compression = TiffCompression::None;
    TiffKind Kind = TiffKind::MinIsWhite1;
    std::uint32_t RowsPerStrip = 0; // 0: the whole page in one strip
    std::uint32_t TileSize = 0; // above 0: square tiles of that size (a multiple of 16)
    int Pages = 1; // pages after the first are all black, so that reading them shows
    bool LeastSignificantBitFirst = false; // FillOrder 2
    // The Orientation tag: 1 rows from the top, columns from the left (written only when other),
    // 2 columns from the right, 3 both from the bottom right, 4 rows from the bottom. The pixels
    // are written as given; the tag says where they belong.
    std::uint16_t Orientation = 1;
    std::optional<float> Resolution; // XResolution and YResolution
    std::uint16_t ResolutionUnit = 2; // 1 none, 2 inch, 3 centimetre
    std::vector<std::uint8_t> Alpha; // one per pixel, row by row; empty is opaque
};

Bytes TiffFile(const RasterImage& picture, const TiffOptions& options = {});
// The options of a one-strip TIFF of one kind and compression.
TiffOptions TiffOf(TiffKind kind, TiffCompression compression = TiffCompression::None);

// A page of raw YCbCr samples, which only libtiff's RGBA conversion reads: subsampled in blocks of
// `Across` x `Down` pixels (each block's chroma that of its top-left pixel), uncompressed or
// deflated, in strips or square tiles (deflated only: libtiff writes raw tiles of subsampled
// samples with a byte count its reading refuses), with an Orientation tag.
struct YCbCrOptions {
    std::uint16_t Across = 2;
    std::uint16_t Down = 2;
    bool Deflate = false;
    std::uint32_t RowsPerStrip = 0; // 0: the whole page in one strip (a multiple of Down)
    std::uint32_t TileSize = 0; // above 0: square tiles of that size (a multiple of 16)
    std::uint16_t Orientation = 1;
};

Bytes YCbCrTiff(const RasterImage& picture, const YCbCrOptions& options = {});

// Every pixel's colour as libtiff's own conversion of the whole first page to RGBA gives it, with
// the top-left origin and alpha laid over white: what the reader must give for pages that only
// that conversion reads.
std::vector<std::vector<std::int32_t>> LibtiffRgbaColours(std::span<const std::uint8_t> tiff);

enum class PngKind { Grey, GreyAlpha, Palette, Rgb, Rgba };

struct PngOptions {
    PngKind Kind = PngKind::Grey;
    int BitDepth = 8;
    bool Interlaced = false;
    std::optional<std::uint32_t> PixelsPerMetre; // a pHYs chunk in metres
    std::optional<int> TransparentGrey; // a tRNS chunk for a grey picture
    std::vector<std::uint8_t> Alpha; // GreyAlpha, Rgba and Palette (as tRNS); empty is opaque
};

Bytes PngFile(const RasterImage& picture, const PngOptions& options = {});
// The options of a plain PNG of one kind.
PngOptions PngOf(PngKind kind);

enum class JpegKind { Grey, Rgb, Cmyk };

struct JpegOptions {
    JpegKind Kind = JpegKind::Rgb;
    bool AdobeMarker = true; // for CMYK: inverted values and the Adobe marker, as Photoshop does
    int Quality = 95;
    bool Progressive = false;
    bool Arithmetic = false; // arithmetic coding instead of Huffman
    int DensityUnit = 0; // JFIF: 0 aspect ratio only, 1 inch, 2 centimetre
    std::uint16_t Density = 1;
};

Bytes JpegFile(const RasterImage& picture, const JpegOptions& options = {});

struct GifOptions {
    bool Interlaced = false;
    int TransparentIndex = -1; // a graphic control extension naming that index
    bool SecondFrame = false; // a second, all-black frame after the picture
    bool LocalColourTable = false; // the table with the frame instead of the screen
};

// The palette is the picture's colours in order of appearance, padded to a power of two.
Bytes GifFile(const RasterImage& picture, const GifOptions& options = {});

// P1 to P6 with the given maximum value (ignored for bitmaps); `comment` goes after the magic.
Bytes NetpbmFile(const RasterImage& picture, int kind, std::uint32_t maxValue = 255,
    const std::string& comment = {});

// A Windows bitmap at 1, 4, 8 or 24 bits; indexed depths use the picture's colours as palette
// (ink only for 1 bit, with black at `blackIndex`).
Bytes BmpFile(const RasterImage& picture, int bitCount, int blackIndex = 1);

// An icon file of `images` 16 x 16 images, stored as bitmaps or as PNG streams.
Bytes IconFile(int images = 1, bool png = false);
// A 16-bit metafile of a line, with or without the placeable header.
Bytes WindowsMetafile(bool placeable = true);
// An enhanced metafile of a line.
Bytes EnhancedMetafile();

// The picture's ink as text rows, '#' for black (0x000000) and '.' for anything else; indexed
// pictures are read through their palette.
std::vector<std::string> InkMap(const RasterImage& picture);

// The colour value of a pixel, through the palette at 8 bits or fewer.
std::int32_t ColourAt(const RasterImage& picture, std::int32_t x, std::int32_t y);

// Every pixel's colour value, row by row from the top.
std::vector<std::vector<std::int32_t>> PixelColours(const RasterImage& picture);

} // namespace rastrel::test
