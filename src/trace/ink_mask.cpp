/*
 * Tests colours for black once per palette entry, or once per pixel at 24 bits, and packs the
 * answers into mask words. FromRaster creates a zeroed mask, builds the palette table where there
 * is one and passes both to the converter for the depth. The one-bit converter writes whole words,
 * while the other two only set bits and so depend on the mask starting at zero.
 */
#include "trace/ink_mask.h"

#include "common/bit_words.h"
#include "raster/raster_image.h"

#include <bit>
#include <cstring>

namespace rastrel {
namespace {

    // FromOneBit copies eight stored bytes straight into a Word, and the first of them must land
    // in bits 0 to 7 to stand for columns 0 to 7.
    static_assert(std::endian::native == std::endian::little,
        "words are assembled from bytes in little-endian order");

    // For width 70, used is 6 and the mask is 0x3F. A multiple of 64 fills its last word and is
    // handled apart, because the formula would give 0 and wipe that word.
    Word LastWordMask(std::int32_t width)
    {
        const int used = width & 63;
        return used == 0 ? ~Word { 0 } : (Word { 1 } << used) - 1;
    }

    // 1 bit per pixel: the stored bits are the mask itself, bit-reversed within each byte, and
    // inverted or constant depending on which palette entries are black.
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
                const std::size_t whole = rowBytes / 8;
                for (std::size_t w = 0; w < whole; ++w) {
                    Word v;
                    std::memcpy(&v, src + w * 8, 8);
                    dst[w] = MirrorBytes(v) ^ invert;
                }
                // At width 70 a row has 9 bytes and 2 words: the loop above copies one word, and
                // the single byte left goes into a zeroed Word here.
                if (whole < words) {
                    // The row's last bytes; the padding after them may be the end of the storage.
                    Word v = 0;
                    std::memcpy(&v, src + whole * 8, rowBytes - whole * 8);
                    dst[whole] = MirrorBytes(v) ^ invert;
                }
            }
            // Filling or inverting also sets the bits past the width, which readers of whole words
            // would take for ink.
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
                // At 4 bits an even column is the high half of its byte: x = 5 reads the low half
                // of byte 2.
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
    // The 24-bit case has returned by now, so the count is at most 1 << 8, the size of the table.
    const int entries = 1 << raster.BitCount();
    for (int i = 0; i < entries; ++i)
        black[i] = raster.GetColors(i) == rastrel::Black;
    if (raster.BitCount() == 1)
        FromOneBit(raster, black, mask);
    else
        FromIndexed(raster, black, mask);
    return mask;
}

} // namespace rastrel
