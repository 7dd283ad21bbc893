#include "trace/ink_mask.h"

#include "raster/raster_image.h"

#include <array>
#include <cstring>

namespace rastrel {
namespace {

    using Word = std::uint64_t;

    constexpr std::array<std::uint8_t, 256> BitReversal = [] {
        std::array<std::uint8_t, 256> table {};
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((i >> b) & 1) << (7 - b);
            table[i] = static_cast<std::uint8_t>(r);
        }
        return table;
    }();

    Word LastWordMask(std::int32_t width)
    {
        const int used = width & 63;
        return used == 0 ? ~Word { 0 } : (Word { 1 } << used) - 1;
    }

    // 1 bit per pixel: the stored bits are the mask itself (leftmost pixel in the top bit of a
    // byte), inverted or constant depending on which palette entries are black.
    void FromOneBit(const RasterImage& raster, const bool black[2], InkMask& mask)
    {
        const std::int32_t width = raster.Width();
        const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
        const std::size_t words = mask.WordsPerRow();
        const Word invert = black[0] ? ~Word { 0 } : 0;
        const Word last = LastWordMask(width);
        for (std::int32_t y = 0; y < raster.Height(); ++y) {
            const std::uint8_t* src = raster.Row(y);
            Word* dst = mask.Row(y);
            if (black[0] == black[1]) {
                const Word fill = black[0] ? ~Word { 0 } : 0;
                for (std::size_t w = 0; w < words; ++w)
                    dst[w] = fill;
            } else {
                for (std::size_t w = 0; w < words; ++w) {
                    const std::size_t first = w * 8;
                    const std::size_t n = std::min<std::size_t>(8, rowBytes - first);
                    Word v = 0;
                    for (std::size_t b = 0; b < n; ++b)
                        v |= Word { BitReversal[src[first + b]] } << (8 * b);
                    dst[w] = v ^ invert;
                }
            }
            dst[words - 1] &= last;
        }
    }

    // 4 and 8 bits per pixel: each index looked up in a table of which entries are black.
    void FromIndexed(const RasterImage& raster, const bool black[256], InkMask& mask)
    {
        const int bits = raster.BitCount();
        for (std::int32_t y = 0; y < raster.Height(); ++y) {
            const std::uint8_t* src = raster.Row(y);
            Word* dst = mask.Row(y);
            for (std::int32_t x = 0; x < raster.Width(); ++x) {
                const unsigned index
                    = bits == 8 ? src[x] : (x & 1 ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
                if (black[index])
                    dst[x >> 6] |= Word { 1 } << (x & 63);
            }
        }
    }

    void FromTrueColour(const RasterImage& raster, InkMask& mask)
    {
        for (std::int32_t y = 0; y < raster.Height(); ++y) {
            const std::uint8_t* src = raster.Row(y);
            Word* dst = mask.Row(y);
            for (std::int32_t x = 0; x < raster.Width(); ++x, src += 3)
                if ((src[0] | src[1] | src[2]) == 0)
                    dst[x >> 6] |= Word { 1 } << (x & 63);
        }
    }

    // Transposes a 64 x 64 bit block in place: bit j of a[i] trades places with bit i of a[j].
    void Transpose64(Word a[64])
    {
        Word m = 0x00000000FFFFFFFFull;
        for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
            for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
                const Word t = ((a[k] >> j) ^ a[k | j]) & m;
                a[k | j] ^= t;
                a[k] ^= t << j;
            }
        }
    }

} // namespace

InkMask::InkMask(std::int32_t width, std::int32_t height)
    : width_(width)
    , height_(height)
    , wordsPerRow_((static_cast<std::size_t>(width) + 63) / 64)
    , bits_(wordsPerRow_ * static_cast<std::size_t>(height))
{
}

InkMask InkMask::FromRaster(const RasterImage& raster)
{
    InkMask mask(raster.Width(), raster.Height());
    if (raster.Empty())
        return mask;
    if (raster.BitCount() == 24) {
        FromTrueColour(raster, mask);
        return mask;
    }
    bool black[256] = {};
    const int entries = 1 << raster.BitCount();
    for (int i = 0; i < entries; ++i)
        black[i] = raster.GetColors(i) == rastrel::Black;
    if (raster.BitCount() == 1)
        FromOneBit(raster, black, mask);
    else
        FromIndexed(raster, black, mask);
    return mask;
}

InkMask InkMask::Transposed() const
{
    InkMask t(height_, width_);
    Word block[64];
    for (std::size_t by = 0; by < t.wordsPerRow_; ++by) {
        for (std::size_t bx = 0; bx < wordsPerRow_; ++bx) {
            for (int i = 0; i < 64; ++i) {
                const std::size_t y = by * 64 + static_cast<std::size_t>(i);
                block[i] = y < static_cast<std::size_t>(height_)
                    ? Row(static_cast<std::int32_t>(y))[bx]
                    : 0;
            }
            Transpose64(block);
            for (int j = 0; j < 64; ++j) {
                const std::size_t x = bx * 64 + static_cast<std::size_t>(j);
                if (x < static_cast<std::size_t>(width_))
                    t.Row(static_cast<std::int32_t>(x))[by] = block[j];
            }
        }
    }
    return t;
}

} // namespace rastrel
