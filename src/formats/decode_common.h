// What the picture decoders share: how a decoder reads rows and header facts from a source, the
// resolution a file records, and the checks every decoder makes on a size from a file before it
// allocates anything. Resolutions are in dots per inch.
#pragma once

#include "formats/byte_source.h"
#include "raster/picture_limits.h"
#include "raster/raster_image.h"
#include "raster/row_sink.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastrel {

// Dots per inch across (X) and down (Y), both above 0.
struct Resolution {
    double X = 0;
    double Y = 0;
    bool operator==(const Resolution&) const = default;
};

// How every decoder reads a picture: from a source in pieces, its rows handed to a sink as they
// are decoded, the file's resolution returned. The sink is begun once the header has been read
// and checked; a file that fails later throws Error with the sink part-filled.
using RowReader = std::optional<Resolution> (*)(ByteSource& source, RowSink& sink);

// Header facts: the size, the depth the decoder will give, and the recorded resolution.
struct PictureInfo {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    int BitCount = 0;
    std::optional<Resolution> Dpi;
    bool operator==(const PictureInfo&) const = default;
};

// How every decoder reads the header facts: from a source, no further than the header needs.
using InfoReader = PictureInfo (*)(ByteSource& source);

enum class DensityUnit { Inch, Centimetre, Metre };

// The resolution from dots per `unit` as a file records them, or nothing when the values are
// not positive and finite (a missing Y takes X). `step` is the precision of the recorded values
// in that unit (1 for whole numbers): a whole number of dots per inch that lies within half a
// step is taken instead, because scanners work at whole dpi and 300 dpi recorded as 11811 dots
// per metre must read 300, not 299.9994.
std::optional<Resolution> ResolutionFromDensity(double x, double y, DensityUnit unit, double step);

// The pixel bytes of a picture, stride included; throws Error naming `format` when the size is
// not positive, does not fit an int32, or would pass MaxPixelBytes.
std::size_t CheckedPictureBytes(
    std::uint64_t width, std::uint64_t height, int bitCount, std::string_view format);

// `entries` grey levels from black (index 0) to white (the last index); with `whiteIsZero` the
// order is reversed.
std::vector<std::int32_t> GreyPalette(int entries, bool whiteIsZero = false);

inline std::int32_t ColourValue(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return red | green << 8 | blue << 16;
}

// A colour channel with coverage `alpha` (0 transparent, 255 opaque) laid over white.
inline std::uint8_t OverWhite(std::uint8_t value, std::uint8_t alpha)
{
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// A 16-bit sample scaled to 8 bits, rounding to the nearest level.
inline std::uint8_t EightBits(std::uint16_t sample)
{
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

// Little-endian fields; the caller has checked that they lie inside the bytes.
inline std::uint16_t Le16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t Le32(const std::uint8_t* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The bytes that `width` pixels take at 4 bits: two to a byte, the last one alone in its byte
// when the width is odd. Counted in size_t, since a width at the int32 limit leaves no room for
// the rounding.
std::size_t PackedPairs(std::int32_t width);

// Unpacks 2-bit pixels (four to a byte, leftmost in the high bits) into 4-bit ones, so that
// pictures of four levels can use a 4-bit raster. Writes PackedPairs(width) bytes.
void TwoBitsToFour(const std::uint8_t* source, std::uint8_t* target, std::int32_t width);

} // namespace rastrel
