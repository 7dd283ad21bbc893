#include "raster/ink_mask.h"

#include "common/bit_words.h"
#include "raster/picture_limits.h"
#include "raster/pixel_bits.h"
#include "raster/raster_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rastrel {
namespace {

    static_assert(std::endian::native == std::endian::little,
        "words are assembled from bytes in little-endian order");

    Word LastWordMask(std::int32_t width)
    {
        // A width of 70 leaves 6 pixels in the last word, giving the mask 0x3F. A multiple of 64
        // needs its own case, since shifting by 0 and subtracting 1 would give 0 and erase a full
        // word.
        const int used = width & 63;
        return used == 0 ? ~Word { 0 } : (Word { 1 } << used) - 1;
    }

    // 1 bit per pixel: the stored bits are the mask itself, bit-reversed within each byte, and
    // inverted or constant depending on which palette entries are black.
    void OneBitRow(
        const std::uint8_t* src, std::int32_t width, const std::array<bool, 256>& black, Word* dst)
    {
        const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
        const std::size_t words = WordsFor(width);
        // When both entries are black, or neither is, the stored bits make no difference.
        if (black[0] == black[1]) {
            const Word fill = black[0] ? ~Word { 0 } : 0;
            for (std::size_t w = 0; w < words; ++w)
                dst[w] = fill;
        } else {
            // With only entry 0 black, the zero bits are the ink. With only entry 1 black, a byte
            // 0x80 mirrors to 0x01, which is pixel 0.
            const Word invert = black[0] ? ~Word { 0 } : 0;
            const std::size_t whole = rowBytes / 8;
            for (std::size_t w = 0; w < whole; ++w) {
                Word v;
                std::memcpy(&v, src + w * 8, 8);
                dst[w] = MirrorBytes(v) ^ invert;
            }
            if (whole < words) {
                // The row's last bytes; what follows them may lie outside the row.
                Word v = 0;
                std::memcpy(&v, src + whole * 8, rowBytes - whole * 8);
                dst[whole] = MirrorBytes(v) ^ invert;
            }
        }
        // Inverting or filling also sets bits past the row's end, and these must be cleared. The
        // index needs at least one word, so the width must not be 0.
        dst[words - 1] &= LastWordMask(width);
    }

    // 4 and 8 bits per pixel: each index looked up in the table of black entries, a word of
    // pixels gathered at a time without a branch on the pixels (a row of many black indices would
    // otherwise be as fast as the branch predictor guesses); at 8 bits, eight pixels of one index,
    // as paper mostly is, at once.
    void IndexedRow(const std::uint8_t* src, std::int32_t width, int bits,
        const std::array<bool, 256>& black, Word* dst)
    {
        const std::size_t words = WordsFor(width);
        for (std::size_t w = 0; w < words; ++w) {
            const auto first = static_cast<std::int32_t>(64 * w);
            const std::int32_t last = std::min(first + 64, width);
            Word ink = 0;
            std::int32_t x = first;
            for (; bits == 8 && x + 8 <= last; x += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, src + x, 8);
                if (eight == (eight & 0xFF) * 0x0101010101010101) {
                    ink |= (black[eight & 0xFF] ? Word { 0xFF } : 0) << (x - first);
                    continue;
                }
                for (std::int32_t k = 0; k < 8; ++k)
                    ink |= Word { black[src[x + k]] } << (x + k - first);
            }
            for (; x < last; ++x) {
                const unsigned index
                    = bits == 8 ? src[x] : (x & 1 ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
                ink |= Word { black[index] } << (x - first);
            }
            dst[w] = ink;
        }
    }

} // namespace

InkMask::InkMask(std::int32_t width, std::int32_t height)
    : width_(width)
    , height_(height)
    , wordsPerRow_(WordsFor(width))
    , bits_(wordsPerRow_ * static_cast<std::size_t>(height), 0)
{
}

InkMask InkMask::WithoutRows(std::int32_t width, std::int32_t height)
{
    InkMask mask;
    mask.width_ = width;
    mask.height_ = height;
    mask.wordsPerRow_ = WordsFor(width);
    return mask;
}

// The words must already be laid out with WordsFor(width) to a row; the resize only fits the total
// length, and bits past the width are kept as given.
InkMask InkMask::FromWords(std::int32_t width, std::int32_t height, WordVector bits)
{
    InkMask mask;
    mask.width_ = width;
    mask.height_ = height;
    mask.wordsPerRow_ = WordsFor(width);
    mask.bits_ = std::move(bits);
    mask.bits_.resize(mask.wordsPerRow_ * static_cast<std::size_t>(height));
    return mask;
}

InkMask InkMask::FromRaster(const RasterImage& raster)
{
    InkMaskSink sink;
    SendRows(raster, sink);
    return sink.Take();
}

RasterImage InkRaster(const InkMask& mask)
{
    // White comes first in the palette, so a set mask bit becomes index 1, black.
    RasterImage picture = RasterImage::Blank(mask.Width(), mask.Height(), 1, { White, Black });
    if (mask.Width() > 0)
        for (std::int32_t y = 0; y < mask.Height(); ++y)
            StoreInkRow(mask.Row(y), mask.Width(), picture.Row(y));
    return picture;
}

InkClassifier::InkClassifier(const RowFormat& format)
    : width_(format.Width)
    , bitCount_(format.BitCount)
{
    if (bitCount_ == 24)
        return;
    const int entries = 1 << bitCount_;
    for (int i = 0; i < entries; ++i) {
        const auto n = static_cast<std::size_t>(i);
        black_[n] = n >= format.Palette.size() || format.Palette[n] == rastrel::Black;
        if (black_[n])
            blackIndex_ = blackIndex_ == -1 ? i : -2;
    }
}

void InkClassifier::Classify(const std::uint8_t* pixels, std::uint64_t* dst) const
{
    if (width_ <= 0)
        return;
    switch (bitCount_) {
    case 24:
        UniformPixelBits(pixels, width_, 0, dst);
        return;
    case 1:
        OneBitRow(pixels, width_, black_, dst);
        return;
    case 8:
        if (blackIndex_ >= 0) {
            IndexPixelBits(pixels, width_, static_cast<std::uint8_t>(blackIndex_), dst);
            return;
        }
        break;
    default:
        break;
    }
    IndexedRow(pixels, width_, bitCount_, black_, dst);
}

void InkMaskSink::Begin(const RowFormat& format)
{
    mask_ = InkMask::WithoutRows(format.Width, format.Height); // a restart frees the old rows
    delivered_.assign(static_cast<std::size_t>(format.Height), false);
    classifier_ = InkClassifier(format);
    // A restart drops the rows of the picture before.
    batch_.Start(
        format.Width > 0 ? RasterImage::StrideFor(format.Width, format.BitCount) : 0, pool_);
}

void InkMaskSink::Row(std::int32_t y, const std::uint8_t* pixels)
{
    if (mask_.Width() == 0)
        return;
    // The words of the rows up to this one, uninitialised until their row arrives.
    const std::size_t perRow = mask_.WordsPerRow();
    GrowWords(mask_.bits_, (static_cast<std::size_t>(y) + 1) * perRow,
        perRow * static_cast<std::size_t>(mask_.Height()), false, pool_);
    delivered_[static_cast<std::size_t>(y)] = true;
    if (!batch_.Keep(y, pixels))
        classifier_.Classify(pixels, mask_.Row(y));
    else if (batch_.Full())
        ClassifyBatch();
}

void InkMaskSink::ClassifyBatch()
{
    // Classify writes only the row's own words, so every row can go to any thread.
    batch_.Flush(
        [&](std::size_t, std::int32_t y, const std::uint8_t* row) {
            classifier_.Classify(row, mask_.Row(y));
            return true;
        },
        [](std::int32_t, const std::uint8_t*) {});
}

InkMask InkMaskSink::Take()
{
    ClassifyBatch();
    const std::size_t perRow = mask_.WordsPerRow();
    GrowRows(mask_.bits_, perRow * static_cast<std::size_t>(mask_.Height()),
        perRow * static_cast<std::size_t>(mask_.Height()));
    for (std::int32_t y = 0; y < mask_.Height(); ++y)
        if (!delivered_[static_cast<std::size_t>(y)])
            std::fill_n(mask_.Row(y), perRow, Word { 0 });
    delivered_.clear();
    return std::move(mask_);
}

} // namespace rastrel
