/*
 * Shared arithmetic for the picture decoders: density to dots per inch, size checks, grey palettes
 * and 2-bit unpacking. The functions keep no state, so they can be called in any order. The size
 * check throws through BadPicture, whereas an unusable density merely yields no resolution.
 */
#include "formats/decode_common.h"

#include "common/error.h"
#include "raster/picture_limits.h"

#include <cmath>
#include <limits>

namespace rastrel {
namespace {

    double InchesPer(DensityUnit unit)
    {
        switch (unit) {
        case DensityUnit::Centimetre:
            return 2.54;
        case DensityUnit::Metre:
            return 0.0254;
        case DensityUnit::Inch:
            break;
        }
        return 1;
    }

    // Snaps to a whole dpi within half a recorded step. 11811 per metre gives 299.9994; half a
    // step is 0.0127 dpi, so 300 is returned. A density that rounds to 0 stays fractional, keeping
    // the result above 0.
    double Dpi(double perUnit, DensityUnit unit, double step)
    {
        const double dpi = perUnit * InchesPer(unit);
        const double whole = std::round(dpi);
        // The small margin absorbs the rounding of the unit conversion itself.
        const double halfStep = step / 2 * InchesPer(unit) * (1 + 1e-9);
        if (whole > 0 && std::fabs(dpi - whole) <= halfStep)
            return whole;
        return dpi;
    }

} // namespace

std::optional<Resolution> ResolutionFromDensity(double x, double y, DensityUnit unit, double step)
{
    // The negated comparison also rejects NaN, which `x <= 0` would let through.
    if (!(x > 0) || !std::isfinite(x))
        return std::nullopt;
    if (!(y > 0) || !std::isfinite(y))
        y = x;
    return Resolution { Dpi(x, unit, step), Dpi(y, unit, step) };
}

std::size_t CheckedPictureBytes(
    std::uint64_t width, std::uint64_t height, int bitCount, std::string_view format)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
    if (width == 0 || height == 0)
        BadPicture(format, "it has no pixels");
    if (width > largest || height > largest)
        BadPicture(format, "its size does not fit a picture");
    // Both factors are below 2^31 and the depth at most 32, so nothing here can wrap.
    const std::uint64_t stride = (width * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
    // Dividing the cap avoids forming the product first; height is already known to be nonzero.
    if (stride > MaxPixelBytes / height)
        BadPicture(format,
            "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height)
                + " pixels at " + std::to_string(bitCount) + " bits per pixel)");
    CheckPictureSize(width, height, format);
    return static_cast<std::size_t>(stride * height);
}

std::vector<std::int32_t> GreyPalette(int entries, bool whiteIsZero)
{
    std::vector<std::int32_t> palette(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // Rounds to the nearest level: 4 entries give 0, 85, 170, 255. A single entry takes level
        // 0, avoiding a division by zero.
        const int level = entries > 1 ? (i * 255 + (entries - 1) / 2) / (entries - 1) : 0;
        const auto grey = static_cast<std::uint8_t>(whiteIsZero ? 255 - level : level);
        palette[static_cast<std::size_t>(i)] = ColourValue(grey, grey, grey);
    }
    return palette;
}

std::size_t PackedPairs(std::int32_t width) { return (static_cast<std::size_t>(width) + 1) / 2; }

void TwoBitsToFour(const std::uint8_t* source, std::uint8_t* target, std::int32_t width)
{
    const std::size_t pairs = PackedPairs(width);
    for (std::size_t i = 0; i < pairs; ++i) {
        // Each source byte is read for two targets, so the buffers must not overlap: 0x1B becomes
        // 0x01, 0x23. With an odd width the last low nibble carries whatever bits follow in the
        // source.
        const std::uint8_t byte = source[i / 2];
        const unsigned shift = i % 2 ? 0 : 4; // the high two pixels of a byte first
        const unsigned first = (byte >> (shift + 2)) & 3;
        const unsigned second = (byte >> shift) & 3;
        target[i] = static_cast<std::uint8_t>(first << 4 | second);
    }
}

} // namespace rastrel
