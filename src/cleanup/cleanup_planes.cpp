#include "cleanup/cleanup_planes.h"

#include "common/bit_words.h"
#include "raster/picture_limits.h"
#include "raster/pixel_bits.h"
#include "raster/raster_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// Why the word-wide passes equal the pixel-by-pixel rules with their in-place reads:
//
// The red passes. A later anchor of the same pass that reads a red mark would fail on the picture
// before the pass as well: in RedSetLeft and RedSetTop it is the anchor on the marked pixel, which
// it needs white, and that pixel was black; in RedSetRight and RedSetBottom it needs the pixel
// after the mark black, and that pixel was white. So each pass marks exactly what its test marks
// on the picture as it stood before the pass. Here the marks turn white at once, since only the
// following WhiteSet reads them, and each pass walks in the direction in which the one changed
// neighbour it may read is a pixel that its pattern needs black (RedSetLeft from right to left,
// RedSetRight from left to right, RedSetTop from the bottom up, RedSetBottom from the top down):
// that neighbour was only turned white if the pixel being tested was white, and then the pattern
// fails either way.
//
// BlueSet. The diagonal rules read "black or blue" and "white", and BlueSet only turns black into
// blue, so neither rule sees another's writes. The line-end rule does: it wants its one black side
// neighbour still black, and an earlier anchor may have made that neighbour blue. With the four
// diagonals and three sides of the line end white, the neighbour can only have been made blue by
// these anchors, all of which come before the line end in the column-by-column order:
//   side above (x, y − 1): the falling diagonal at (x − 1, y − 2), the rising one at (x, y − 2),
//                          or the neighbour being a line end itself (two lone pixels in a column);
//   side left (x − 1, y):  the falling diagonal at (x − 2, y − 1), the rising one at (x − 2, y),
//                          or the neighbour being a line end itself (two lone pixels in a row);
//   side below (x, y + 1): the rising diagonal at (x − 1, y + 1);
//   side right (x + 1, y): nothing that comes before.
// Every other write that could reach the neighbour comes later or needs a pixel that is white. A
// line end's own pixel is never made blue before it is tested: that needs a diagonal neighbour
// that is ink. So the line ends are the plain test on the picture before the pass minus the ones
// whose side neighbour those earlier anchors marked, and the marks of a pass are all known from
// the picture before it.
//
// Skipping work. Within an iteration a pixel only ever goes from black to blue or from black to
// white (and a picture's own red to white), so a tile the iteration leaves as it was never changed
// during it. An iteration is the same function of the picture every time once the picture's own
// red is gone, and it reads at most 10 pixels around each pixel it writes (two per BlueSet, one per
// red pass); tiles of 16 × 64 pixels therefore cover that reach with their eight neighbours. A tile
// whose neighbourhood did not change in one iteration does not change in the next, and a tile
// without black pixels never changes at all.

namespace rastrel {
namespace {

    constexpr int TileRowShift = 4; // 16 rows per tile; a tile is one word (64 columns) wide

    // The per-anchor results of BlueSet kept for four rows.
    enum Ring : std::size_t {
        FallingRing, // the falling-diagonal rule fires at the anchor
        RisingRing, // the rising-diagonal rule fires at the anchor
        LineEndRing, // the line-end test holds on the picture before the pass
        AboveRing, // ... and its black side is the one above
        LeftRing, // ... on the left
        BelowRing, // ... below
        RingKinds
    };

    // Up to eight bytes of a bitmap row from `at`, first byte lowest, as one plane word.
    Word LoadRowWord(const std::uint8_t* row, std::size_t at, std::size_t rowBytes)
    {
        Word v = 0;
        if (std::endian::native == std::endian::little && at + 8 <= rowBytes)
            std::memcpy(&v, row + at, 8);
        else
            for (std::size_t j = 0; j < 8 && at + j < rowBytes; ++j)
                v |= Word { row[at + j] } << (8 * j);
        return MirrorBytes(v);
    }

    // The bits of word w that hold columns first … last.
    Word ColumnsInWord(std::size_t w, std::int64_t first, std::int64_t last)
    {
        const std::int64_t base = static_cast<std::int64_t>(w) * 64;
        const std::int64_t from = std::max<std::int64_t>(first - base, 0);
        const std::int64_t to = std::min<std::int64_t>(last - base, 63);
        if (from > to)
            return 0;
        const Word upTo = to == 63 ? ~Word { 0 } : (Word { 1 } << (to + 1)) - 1;
        return upTo & ~((Word { 1 } << from) - 1);
    }

    template <class Visit> void ForEachWord(const Word* mask, std::size_t maskWords, Visit&& visit)
    {
        for (std::size_t i = 0; i < maskWords; ++i)
            for (Word m = mask[i]; m != 0; m &= m - 1)
                visit(i * 64 + static_cast<std::size_t>(std::countr_zero(m)));
    }

    template <class Visit>
    void ForEachWordBackwards(const Word* mask, std::size_t maskWords, Visit&& visit)
    {
        for (std::size_t i = maskWords; i-- > 0;)
            for (Word m = mask[i]; m != 0;) {
                const int top = 63 - std::countl_zero(m);
                visit(i * 64 + static_cast<std::size_t>(top));
                m &= ~(Word { 1 } << top);
            }
    }

    // Calls visit(first, end) for every run of consecutive set bits (words first … end − 1).
    template <class Visit> void ForEachRun(const Word* mask, std::size_t maskWords, Visit&& visit)
    {
        for (std::size_t i = 0; i < maskWords; ++i)
            for (Word m = mask[i]; m != 0;) {
                const int start = std::countr_zero(m);
                const int length = std::countr_one(m >> start);
                visit(i * 64 + static_cast<std::size_t>(start),
                    i * 64 + static_cast<std::size_t>(start + length));
                m = length + start == 64 ? 0 : m & (~Word { 0 } << (start + length));
            }
    }

} // namespace

PixelClass ClassOf(std::int32_t colour)
{
    switch (colour & 0xFFFFFF) {
    case White:
        return PixelClass::White;
    case Black:
        return PixelClass::Black;
    case Red:
        return PixelClass::Red;
    case Blue:
        return PixelClass::Blue;
    default:
        return PixelClass::Other;
    }
}

CleanupPlanes::CleanupPlanes(const RasterImage& picture, bool skipSettledTiles)
{
    CleanupPlanesSink sink(skipSettledTiles);
    SendRows(picture, sink);
    *this = sink.Finish();
}

void CleanupPlanesSink::Begin(const RowFormat& format)
{
    planes_ = CleanupPlanes();
    planes_.skipSettledTiles_ = skipSettledTiles_;
    planes_.StartClasses(format);
}

CleanupPlanes CleanupPlanesSink::Finish()
{
    planes_.FinishClasses();
    return std::move(planes_);
}

void CleanupPlanes::StartClasses(const RowFormat& format)
{
    width_ = std::max(format.Width, 0);
    height_ = std::max(format.Height, 0);
    words_ = (static_cast<std::size_t>(width_) + 63) / 64;
    stride_ = words_ + 2;
    // The planes grow with the rows delivered (HoldRowsTo), so that a file claiming more rows
    // than it holds reserves little; FinishClasses gives them their whole size.
    black_ = {};
    blue_.clear();
    other_.clear();
    red_.clear();
    hasColour_ = false;
    bitCount_ = format.BitCount;
    rowWords_.assign(2 * words_, 0);
    // The colour of each palette index after a conversion to 24 bits.
    const std::vector<std::int32_t>& palette = format.Palette;
    for (std::size_t i = 0; i < classes_.size(); ++i)
        classes_[i] = i < palette.size() ? ClassOf(palette[i]) : PixelClass::Black;
    // The only index of each class, -1 for none or several.
    auto only = [&](PixelClass c) {
        const auto n = std::count(classes_.begin(), classes_.end(), c);
        return n == 1
            ? static_cast<int>(std::find(classes_.begin(), classes_.end(), c) - classes_.begin())
            : -1;
    };
    blackIndex_ = only(PixelClass::Black);
    whiteIndex_ = only(PixelClass::White);
}

void CleanupPlanes::HoldRowsTo(std::int32_t y)
{
    const std::size_t needed = (static_cast<std::size_t>(y) + 1) * stride_;
    const std::size_t whole = stride_ * static_cast<std::size_t>(height_);
    // Rows not delivered yet and the guard words stay 0.
    GrowRows(black_, needed, whole, Word { 0 });
    GrowRows(blue_, needed, whole, Word { 0 });
    if (!other_.empty())
        GrowRows(other_, needed, whole, Word { 0 });
    if (!red_.empty())
        GrowRows(red_, needed, whole, Word { 0 });
}

void CleanupPlanes::ClassifyRow(std::int32_t y, const std::uint8_t* row)
{
    if (width_ == 0)
        return;
    HoldRowsTo(y);
    if (bitCount_ == 1)
        ClassifyOneBit(y, row);
    else if (!ClassifyBlackAndWhite(y, row))
        ClassifyPixels(y, row);
}

void CleanupPlanes::FinishClasses()
{
    rowWords_ = {};
    if (height_ > 0)
        HoldRowsTo(height_ - 1);
    MakeColumnMasks();
    StartActivity();
}

void CleanupPlanes::ClassifyOneBit(std::int32_t y, const std::uint8_t* row)
{
    const PixelClass* classes = classes_.data();
    const std::size_t rowBytes = RasterImage::StrideFor(width_, 1);
    const Word lastWord = ColumnsInWord(words_ - 1, 0, width_ - 1);
    // The bits of a row word that are pixels of class c.
    auto select = [&](Word ones, Word inPicture, PixelClass c) {
        return ((classes[1] == c ? ones : 0) | (classes[0] == c ? ~ones : 0)) & inPicture;
    };
    const bool marksOrColours = classes[0] == PixelClass::Red || classes[0] == PixelClass::Other
        || classes[1] == PixelClass::Red || classes[1] == PixelClass::Other;
    for (std::size_t w = 0; w < words_; ++w) {
        const Word ones = LoadRowWord(row, 8 * w, rowBytes);
        const Word inPicture = w + 1 < words_ ? ~Word { 0 } : lastWord;
        const Word black = select(ones, inPicture, PixelClass::Black);
        const Word blue = select(ones, inPicture, PixelClass::Blue);
        if (marksOrColours) {
            StoreClassWords(y, w, black, blue, select(ones, inPicture, PixelClass::Red),
                select(ones, inPicture, PixelClass::Other));
        } else {
            black_[Index(y, w)] = black;
            blue_[Index(y, w)] = blue;
        }
    }
}

// A 24-bit row of nothing but exact black and exact white, the usual scan of a line drawing, is
// classified sixteen pixels at a time; so is an 8-bit row of nothing but the one black and the
// one white index of its palette. False, with nothing stored, for any other row.
bool CleanupPlanes::ClassifyBlackAndWhite(std::int32_t y, const std::uint8_t* row)
{
    Word* black = rowWords_.data();
    Word* white = black + words_;
    if (bitCount_ == 24) {
        UniformPixelBits(row, width_, 0x00, black);
        UniformPixelBits(row, width_, 0xFF, white);
    } else if (bitCount_ == 8 && blackIndex_ >= 0 && whiteIndex_ >= 0) {
        IndexPixelBits(row, width_, static_cast<std::uint8_t>(blackIndex_), black);
        IndexPixelBits(row, width_, static_cast<std::uint8_t>(whiteIndex_), white);
    } else {
        return false;
    }
    const Word lastWord = ColumnsInWord(words_ - 1, 0, width_ - 1);
    for (std::size_t w = 0; w < words_; ++w)
        if ((black[w] | white[w]) != (w + 1 < words_ ? ~Word { 0 } : lastWord))
            return false;
    for (std::size_t w = 0; w < words_; ++w) {
        black_[Index(y, w)] = black[w];
        blue_[Index(y, w)] = 0;
    }
    return true;
}

void CleanupPlanes::ClassifyPixels(std::int32_t y, const std::uint8_t* row)
{
    const int bitCount = bitCount_;
    const PixelClass* classes = classes_.data();
    for (std::size_t w = 0; w < words_; ++w) {
        Word byClass[5] = {};
        const std::size_t first = 64 * w;
        const std::size_t last = std::min(first + 64, static_cast<std::size_t>(width_));
        for (std::size_t x = first; x < last; ++x) {
            PixelClass c;
            if (bitCount == 24) {
                const std::uint8_t* p = row + 3 * x;
                c = ClassOf(p[2] | p[1] << 8 | p[0] << 16);
            } else if (bitCount == 8) {
                c = classes[row[x]];
            } else {
                const std::uint8_t pair = row[x / 2];
                c = classes[x % 2 ? pair & 0x0F : pair >> 4];
            }
            byClass[static_cast<int>(c)] |= Word { 1 } << (x - first);
        }
        StoreClassWords(y, w, byClass[static_cast<int>(PixelClass::Black)],
            byClass[static_cast<int>(PixelClass::Blue)], byClass[static_cast<int>(PixelClass::Red)],
            byClass[static_cast<int>(PixelClass::Other)]);
    }
}

void CleanupPlanes::StoreClassWords(
    std::int32_t y, std::size_t w, Word black, Word blue, Word red, Word other)
{
    const std::size_t i = Index(y, w);
    black_[i] = black;
    blue_[i] = blue;
    if ((red | other) == 0)
        return;
    // Until the first WhiteSet red counts as neither white nor black, like any other colour.
    if (other_.empty())
        other_.assign(black_.size(), 0);
    other_[i] = red | other;
    if (red != 0) {
        if (red_.empty())
            red_.assign(black_.size(), 0);
        red_[i] = red;
    }
    if (other != 0)
        hasColour_ = true;
}

void CleanupPlanes::MakeColumnMasks()
{
    anchorColumns_.resize(words_);
    shiftedColumns_.resize(words_);
    const std::int64_t lastAnchor = std::int64_t { width_ } - 3;
    for (std::size_t w = 0; w < words_; ++w) {
        anchorColumns_[w] = ColumnsInWord(w, 1, lastAnchor);
        shiftedColumns_[w] = ColumnsInWord(w, 2, lastAnchor + 1);
    }
}

void CleanupPlanes::StartActivity()
{
    tileRows_ = (static_cast<std::size_t>(height_) + (1u << TileRowShift) - 1) >> TileRowShift;
    maskWords_ = (words_ + 63) / 64;
    inked_.assign(tileRows_ * maskWords_, 0);
    active_.assign(inked_.size(), 0);
    changed_.assign(inked_.size(), 0);
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::size_t tile = (static_cast<std::size_t>(y) >> TileRowShift) * maskWords_;
        for (std::size_t w = 0; w < words_; ++w) {
            const Word bit = Word { 1 } << (w & 63);
            if (black_[Index(y, w)] != 0)
                inked_[tile + w / 64] |= bit;
        }
    }
    // Only black pixels can change in the passes (the picture's own red turns white in WhiteSet,
    // which visits the whole picture).
    active_ = inked_;
    anyActive_ = std::any_of(active_.begin(), active_.end(), [](Word m) { return m != 0; });
    ring_.assign(RingKinds * 4 * stride_, 0);
    scratchMask_.assign(maskWords_ + 1, 0);
}

const CleanupPlanes::Word* CleanupPlanes::ActiveMask(std::int32_t y) const
{
    return active_.data() + (static_cast<std::size_t>(y) >> TileRowShift) * maskWords_;
}

void CleanupPlanes::MarkChanged(std::int32_t y, std::size_t w)
{
    changed_[(static_cast<std::size_t>(y) >> TileRowShift) * maskWords_ + w / 64] |= Word { 1 }
        << (w & 63);
}

void CleanupPlanes::FinishIteration()
{
    anyActive_ = false;
    std::vector<Word> around(maskWords_ + 2, 0);
    for (std::size_t b = 0; b < tileRows_; ++b) {
        for (std::size_t i = 0; i < maskWords_; ++i) {
            Word m = changed_[b * maskWords_ + i];
            if (b > 0)
                m |= changed_[(b - 1) * maskWords_ + i];
            if (b + 1 < tileRows_)
                m |= changed_[(b + 1) * maskWords_ + i];
            around[i + 1] = m;
        }
        for (std::size_t i = 0; i < maskWords_; ++i) {
            const Word m = around[i + 1];
            const Word wide = m | West(m, around[i]) | East(m, around[i + 2]);
            Word& active = active_[b * maskWords_ + i];
            active = (skipSettledTiles_ ? wide : ~Word { 0 }) & inked_[b * maskWords_ + i];
            anyActive_ = anyActive_ || active != 0;
        }
    }
    std::fill(changed_.begin(), changed_.end(), 0);
}

void CleanupPlanes::BlueSet()
{
    if (other_.empty())
        BlueSetRows<false>();
    else
        BlueSetRows<true>();
}

template <bool WithOther> void CleanupPlanes::BlueSetRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    std::fill(ring_.begin(), ring_.end(), 0);
    // A result of anchor row t feeds the marks of rows t − 1 … t + 2, each word also the word to
    // its right; so row t is computed wherever one of those rows is active.
    Word* needed = scratchMask_.data();
    for (std::int32_t t = 1; t <= lastY + 2; ++t) {
        if (t <= lastY) {
            const Word* above = ActiveMask(t - 1);
            const Word* below = ActiveMask(t + 2);
            for (std::size_t i = 0; i < maskWords_; ++i)
                needed[i] = above[i] | below[i];
            for (std::size_t i = 0; i < maskWords_; ++i)
                needed[i] |= East(needed[i], needed[i + 1]);
            ForEachRun(needed, maskWords_,
                [&](std::size_t first, std::size_t end) { BlueRow<WithOther>(t, first, end); });
        } else {
            for (std::size_t kind = 0; kind < RingKinds; ++kind) {
                Word* row = RingRow(kind, t) - 1;
                std::fill(row, row + stride_, 0);
            }
        }
        const std::int32_t y = t - 1;
        if (y >= 1)
            ForEachRun(ActiveMask(y), maskWords_,
                [&](std::size_t first, std::size_t end) { BlueMarks(y, first, end); });
    }
}

namespace {

    // The three planes of one row at one word, as the rules read them.
    struct Pixels {
        Word black;
        Word ink; // black or blue
        Word white;
    };

    template <bool WithOther>
    Pixels PixelsAt(const Word* black, const Word* blue, const Word* other, std::size_t i)
    {
        const Word ink = black[i] | blue[i];
        Word notWhite = ink;
        if constexpr (WithOther)
            notWhite |= other[i];
        return { black[i], ink, ~notWhite };
    }

    // Word w − 1 of a ring row, the zero guard word before the row for w = 0. It is reached by
    // a step back from word w: the index w − 1 itself would wrap around to the top of size_t.
    Word WordBefore(const Word* row, std::size_t w)
    {
        const Word* at = row + w;
        return at[-1];
    }

} // namespace

template <bool WithOther>
void CleanupPlanes::BlueRow(std::int32_t t, std::size_t first, std::size_t end)
{
    const Word* black = black_.data();
    const Word* blue = blue_.data();
    const Word* other = other_.data();
    const std::size_t above = Index(t - 1, 0), here = Index(t, 0), below = Index(t + 1, 0);
    auto at = [&](std::size_t row, std::size_t w) {
        // w is one past the word meant, so that the guard word left of word 0 is w = 0.
        return PixelsAt<WithOther>(black, blue, other, row + w - 1);
    };
    Word* falling = RingRow(FallingRing, t);
    Word* rising = RingRow(RisingRing, t);
    Word* lineEnds = RingRow(LineEndRing, t);
    Word* endsAbove = RingRow(AboveRing, t);
    Word* endsLeft = RingRow(LeftRing, t);
    Word* endsBelow = RingRow(BelowRing, t);

    // Each row's pixels at the words w − 1, w and w + 1, slid along the run.
    Pixels a0 = at(above, first), a1 = at(above, first + 1);
    Pixels h0 = at(here, first), h1 = at(here, first + 1);
    Pixels b0 = at(below, first), b1 = at(below, first + 1);
    for (std::size_t w = first; w < end; ++w) {
        const Pixels a2 = at(above, w + 2), h2 = at(here, w + 2), b2 = at(below, w + 2);
        if ((h1.ink | b1.ink) == 0) {
            // Every rule needs ink at the anchor or below it.
            falling[w] = rising[w] = lineEnds[w] = endsAbove[w] = endsLeft[w] = endsBelow[w] = 0;
        } else {
            const Word anchors = anchorColumns_[w];
            const Word whiteHereW = West(h1.white, h0.white);
            const Word whiteHereE = East(h1.white, h2.white);
            const Word whiteBelowW = West(b1.white, b0.white);
            const Word whiteBelowE = East(b1.white, b2.white);
            falling[w] = h1.ink & East(b1.ink, b2.ink) & whiteHereE & b1.white & anchors;
            rising[w] = b1.ink & East(h1.ink, h2.ink) & h1.white & whiteBelowE & anchors;

            const Word diagonals
                = West(a1.white, a0.white) & East(a1.white, a2.white) & whiteBelowW & whiteBelowE;
            const Word sideAbove = a1.black & whiteHereW & whiteHereE & b1.white;
            const Word sideLeft = West(h1.black, h0.black) & a1.white & whiteHereE & b1.white;
            const Word sideBelow = b1.black & a1.white & whiteHereW & whiteHereE;
            const Word sideRight = East(h1.black, h2.black) & a1.white & whiteHereW & b1.white;
            const Word ends
                = h1.black & diagonals & (sideAbove | sideLeft | sideBelow | sideRight) & anchors;
            lineEnds[w] = ends;
            endsAbove[w] = ends & sideAbove;
            endsLeft[w] = ends & sideLeft;
            endsBelow[w] = ends & sideBelow;
        }
        a0 = a1, a1 = a2;
        h0 = h1, h1 = h2;
        b0 = b1, b1 = b2;
    }
}

void CleanupPlanes::BlueMarks(std::int32_t y, std::size_t first, std::size_t end)
{
    const Word* falling = RingRow(FallingRing, y);
    const Word* fallingAbove = RingRow(FallingRing, y - 1);
    const Word* fallingTwoAbove = RingRow(FallingRing, y - 2);
    const Word* rising = RingRow(RisingRing, y);
    const Word* risingAbove = RingRow(RisingRing, y - 1);
    const Word* risingTwoAbove = RingRow(RisingRing, y - 2);
    const Word* risingBelow = RingRow(RisingRing, y + 1);
    const Word* lineEnds = RingRow(LineEndRing, y);
    const Word* lineEndsAbove = RingRow(LineEndRing, y - 1);
    const Word* endsAbove = RingRow(AboveRing, y);
    const Word* endsLeft = RingRow(LeftRing, y);
    const Word* endsBelow = RingRow(BelowRing, y);
    Word* black = black_.data() + Index(y, 0);
    Word* blue = blue_.data() + Index(y, 0);
    for (std::size_t w = first; w < end; ++w) {
        const Word fallingShifted = West(fallingAbove[w], WordBefore(fallingAbove, w));
        const Word risingShifted = West(rising[w], WordBefore(rising, w));
        const Word ends = lineEnds[w];
        if ((falling[w] | fallingShifted | risingAbove[w] | risingShifted | ends) == 0)
            continue;

        // Line ends whose black side an earlier anchor of this pass has already made blue.
        const Word lostAbove = endsAbove[w]
            & (West(fallingTwoAbove[w], WordBefore(fallingTwoAbove, w)) | risingTwoAbove[w]
                | lineEndsAbove[w]);
        const Word lostLeft = endsLeft[w]
            & (West2(fallingAbove[w], WordBefore(fallingAbove, w))
                | West2(rising[w], WordBefore(rising, w)) | West(ends, WordBefore(lineEnds, w)));
        const Word lostBelow = endsBelow[w] & West(risingBelow[w], WordBefore(risingBelow, w));

        const Word marks = falling[w] | fallingShifted | risingAbove[w] | risingShifted
            | (ends & ~(lostAbove | lostLeft | lostBelow));
        if ((marks & black[w]) == 0)
            continue;
        black[w] &= ~marks;
        blue[w] |= marks;
        MarkChanged(y, w);
    }
}

void CleanupPlanes::RedSetLeft()
{
    if (other_.empty())
        RedSetLeftRows<false>();
    else
        RedSetLeftRows<true>();
}

void CleanupPlanes::RedSetRight()
{
    if (other_.empty())
        RedSetRightRows<false>();
    else
        RedSetRightRows<true>();
}

void CleanupPlanes::RedSetTop()
{
    if (other_.empty())
        RedSetTopRows<false>();
    else
        RedSetTopRows<true>();
}

void CleanupPlanes::RedSetBottom()
{
    if (other_.empty())
        RedSetBottomRows<false>();
    else
        RedSetBottomRows<true>();
}

namespace {

    template <bool WithOther> struct WhiteOf {
        const Word* black;
        const Word* blue;
        const Word* other;
        Word operator()(std::size_t i) const
        {
            Word notWhite = black[i] | blue[i];
            if constexpr (WithOther)
                notWhite |= other[i];
            return ~notWhite;
        }
    };

} // namespace

template <bool WithOther> void CleanupPlanes::RedSetLeftRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    for (std::int32_t y = 1; y <= lastY; ++y)
        ForEachWordBackwards(ActiveMask(y), maskWords_, [&](std::size_t w) {
            const std::size_t i = Index(y, w);
            const Word black = black_[i];
            if (black == 0)
                return;
            const Word marks = West(white(i), white(i - 1)) & black & East(black, black_[i + 1])
                & shiftedColumns_[w];
            if (marks == 0)
                return;
            black_[i] = black & ~marks;
            MarkChanged(y, w);
        });
}

template <bool WithOther> void CleanupPlanes::RedSetRightRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    for (std::int32_t y = 1; y <= lastY; ++y)
        ForEachWord(ActiveMask(y), maskWords_, [&](std::size_t w) {
            const std::size_t i = Index(y, w);
            const Word black = black_[i];
            if (black == 0)
                return;
            const Word marks = West(black, black_[i - 1]) & black & East(white(i), white(i + 1))
                & shiftedColumns_[w];
            if (marks == 0)
                return;
            black_[i] = black & ~marks;
            MarkChanged(y, w);
        });
}

template <bool WithOther> void CleanupPlanes::RedSetTopRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    for (std::int32_t r = lastY + 1; r >= 2; --r)
        ForEachWord(ActiveMask(r), maskWords_, [&](std::size_t w) {
            const std::size_t i = Index(r, w);
            const Word black = black_[i];
            if (black == 0)
                return;
            const Word marks = white(i - stride_) & black & black_[i + stride_] & anchorColumns_[w];
            if (marks == 0)
                return;
            black_[i] = black & ~marks;
            MarkChanged(r, w);
        });
}

template <bool WithOther> void CleanupPlanes::RedSetBottomRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    for (std::int32_t r = 2; r <= lastY + 1; ++r)
        ForEachWord(ActiveMask(r), maskWords_, [&](std::size_t w) {
            const std::size_t i = Index(r, w);
            const Word black = black_[i];
            if (black == 0)
                return;
            const Word marks = black_[i - stride_] & black & white(i + stride_) & anchorColumns_[w];
            if (marks == 0)
                return;
            black_[i] = black & ~marks;
            MarkChanged(r, w);
        });
}

void CleanupPlanes::WhiteSet()
{
    // The marks of the red passes are white already; what is left is the picture's own red.
    if (red_.empty())
        return;
    for (std::int32_t y = 0; y < height_; ++y)
        for (std::size_t w = 0; w < words_; ++w) {
            const std::size_t i = Index(y, w);
            if (red_[i] == 0)
                continue;
            other_[i] &= ~red_[i];
            MarkChanged(y, w);
        }
    std::vector<Word>().swap(red_);
    if (!hasColour_)
        std::vector<Word>().swap(other_);
}

void CleanupPlanes::BlackSet()
{
    for (std::size_t i = 0; i < black_.size(); ++i)
        black_[i] |= blue_[i];
    std::fill(blue_.begin(), blue_.end(), 0);
}

PixelClass CleanupPlanes::ClassAt(std::int32_t x, std::int32_t y) const
{
    const std::size_t i = Index(y, static_cast<std::size_t>(x) / 64);
    const Word bit = Word { 1 } << (x & 63);
    if (black_[i] & bit)
        return PixelClass::Black;
    if (blue_[i] & bit)
        return PixelClass::Blue;
    if (!red_.empty() && (red_[i] & bit))
        return PixelClass::Red;
    if (!other_.empty() && (other_[i] & bit))
        return PixelClass::Other;
    return PixelClass::White;
}

RasterImage CleanupPlanes::InkPicture() const
{
    RasterImage picture = RasterImage::Blank(width_, height_, 1, { White, Black });
    for (std::int32_t y = 0; y < height_; ++y)
        StoreInkRow(black_.data() + Index(y, 0), width_, picture.Row(y));
    return picture;
}

InkMask CleanupPlanes::TakeInk()
{
    // Row y of the mask lies at or before row y of the plane, so moving the rows in order never
    // overwrites one that is still to move.
    WordVector bits = std::move(black_);
    for (std::int32_t y = 0; y < height_; ++y)
        std::memmove(bits.data() + static_cast<std::size_t>(y) * words_, bits.data() + Index(y, 0),
            words_ * sizeof(Word));
    const std::int32_t width = width_;
    const std::int32_t height = height_;
    // The other planes go first; the two guard words a row kept stay unused at the end.
    *this = CleanupPlanes();
    if (width == 0 || height == 0)
        return InkMask(width, height);
    return InkMask::FromWords(width, height, std::move(bits));
}

} // namespace rastrel
