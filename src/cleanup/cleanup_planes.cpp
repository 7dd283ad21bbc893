#include "cleanup/cleanup_planes.h"

#include "common/bit_words.h"
#include "common/work_pool.h"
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
// Bands of rows on several threads. What the two arguments above show is that every pass is a
// function of the picture as it stood before the pass, and a local one: the new pixels of row y
// depend on rows y − 1 … y + 1 before the pass in a red pass, on rows y − 3 … y + 2 in BlueSet
// (through its results for anchor rows y − 2 … y + 1, each made from the three rows around it),
// and on row y alone in RedSetLeft, RedSetRight, WhiteSet and BlackSet. A pass writes nothing but
// its own rows. So the rows can be cut into bands, one task each, and a pass gives the same pixels
// however its bands are spread over threads, provided that every band reads the rows it needs
// from other bands as they stood before the pass, and that no two threads ever touch the same
// word at once:
//   - the passes that read only their own row run their bands at once;
//   - BlueSet runs in two rounds. First every band makes the results whose three rows reach into
//     another band (its first three anchor rows and its last two), writing only its own buffers;
//     once every band is done, each band makes its other results, from its own rows only, and
//     marks its rows in the same top-down order as on one thread (a result is always made before
//     the row above it is marked, so it reads that row unmarked);
//   - RedSetTop and RedSetBottom also run in two rounds. First every band makes the marks of its
//     first and last rows, the only ones that read a row of another band, into its own buffer;
//     then each band marks its other rows in the pass's own direction, in place, and puts the
//     marks of the two edge rows in last. The one neighbour an in-place row must read as before
//     the pass (the row above in RedSetTop, below in RedSetBottom) is then indeed unmarked: it is
//     the next row in the walk or an edge row whose marks come last; the other neighbour may be
//     read either way, as the red passes' argument shows.
// The pool's end of a job orders each round after the one before it. Bands are whole tiles of
// 16 rows, so the activity bits of a tile are written by one band only; the activity itself is
// changed only between iterations, on the calling thread. On one thread the same code runs with
// one band of every row.
//
// Reading on several threads. A row's class words are a function of its own pixels and the
// picture's format, and a reader delivers each row once: so the sink may keep the rows as they
// come and classify a batch of them on the pool, provided that the planes have grown to hold them
// before (on the reading thread, the only one that ever resizes them), and that whatever is not
// the row's own black and blue words (the red and other planes made when first needed, the flag
// of colour) is made on the reading thread alone: rows that need it wait for the end of their
// batch's job. The activity of the tiles is then gathered band by band, each band setting the bits
// of its own tiles, and the black plane becomes the ink mask band by band into a block of its own.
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
    planes_.pool_ = pool_;
    planes_.StartClasses(format);
    // A restart drops the rows of the picture before.
    batch_.Start(
        planes_.width_ > 0 ? RasterImage::StrideFor(planes_.width_, format.BitCount) : 0, pool_);
    scratch_.assign(batch_.Pieces() * 2 * planes_.words_, 0);
}

void CleanupPlanesSink::Row(std::int32_t y, const std::uint8_t* pixels)
{
    if (!batch_.Keep(y, pixels)) {
        planes_.ClassifyRow(y, pixels);
        return;
    }
    // The planes grow on this thread; the pieces of a batch then only fill rows held.
    planes_.HoldRowsTo(y);
    if (batch_.Full())
        ClassifyBatch();
}

void CleanupPlanesSink::ClassifyBatch()
{
    batch_.Flush(
        [&](std::size_t piece, std::int32_t y, const std::uint8_t* row) {
            return planes_.ClassifyRowAlone(y, row, scratch_.data() + piece * 2 * planes_.words_);
        },
        [&](std::int32_t y, const std::uint8_t* row) { planes_.ClassifyRow(y, row); });
}

CleanupPlanes CleanupPlanesSink::Finish()
{
    ClassifyBatch();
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
    GrowWords(black_, needed, whole, true, pool_);
    GrowWords(blue_, needed, whole, true, pool_);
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
    else if (!ClassifyBlackAndWhite(y, row, rowWords_.data()))
        ClassifyPixels(y, row);
}

bool CleanupPlanes::ClassifyRowAlone(std::int32_t y, const std::uint8_t* row, Word* scratch)
{
    if (width_ == 0)
        return true;
    if (bitCount_ == 1) {
        if (OneBitMarksOrColours())
            return false;
        ClassifyOneBit(y, row);
        return true;
    }
    return ClassifyBlackAndWhite(y, row, scratch);
}

// Whether a 1-bit palette has an entry that is red or of another colour, for which the other
// planes are made.
bool CleanupPlanes::OneBitMarksOrColours() const
{
    auto marksOrColour
        = [](PixelClass c) { return c == PixelClass::Red || c == PixelClass::Other; };
    return marksOrColour(classes_[0]) || marksOrColour(classes_[1]);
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
    const bool marksOrColours = OneBitMarksOrColours();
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
bool CleanupPlanes::ClassifyBlackAndWhite(std::int32_t y, const std::uint8_t* row, Word* scratch)
{
    Word* black = scratch;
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
    PlanBands();
    // A band's rows are whole tiles: each band sets the bits of its own tiles.
    ForEachBand([&](Band& band) {
        for (std::int32_t y = band.First; y < band.End; ++y) {
            const std::size_t tile = (static_cast<std::size_t>(y) >> TileRowShift) * maskWords_;
            for (std::size_t w = 0; w < words_; ++w)
                if (black_[Index(y, w)] != 0)
                    inked_[tile + w / 64] |= Word { 1 } << (w & 63);
        }
    });
    // Only black pixels can change in the passes (the picture's own red turns white in WhiteSet,
    // which visits the whole picture).
    active_ = inked_;
    anyActive_ = std::any_of(active_.begin(), active_.end(), [](Word m) { return m != 0; });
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

void CleanupPlanes::UsePool(WorkPool* pool)
{
    pool_ = pool;
    PlanBands();
}

// About four bands a thread, so that a thread that finishes early takes another band; one band of
// every row on one thread.
void CleanupPlanes::PlanBands()
{
    const std::size_t threads = pool_ != nullptr ? pool_->Threads() : 1;
    const std::size_t tileRows = std::max<std::size_t>(tileRows_, 1);
    const std::size_t wanted = threads == 1 ? 1 : std::min(tileRows, 4 * threads);
    const std::size_t tilesPerBand = (tileRows + wanted - 1) / wanted;
    const std::size_t count = (tileRows + tilesPerBand - 1) / tilesPerBand;
    bands_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Band& band = bands_[i];
        band.First = static_cast<std::int32_t>(i * tilesPerBand << TileRowShift);
        band.End
            = std::min(height_, static_cast<std::int32_t>((i + 1) * tilesPerBand << TileRowShift));
        band.Ring.assign(RingKinds * 4 * stride_, 0);
        band.Tail.assign(RingKinds * 2 * stride_, 0);
        band.EdgeMarks.assign(2 * words_, 0);
        band.Needed.assign(maskWords_ + 1, 0);
    }
}

template <class Work> void CleanupPlanes::ForEachBand(Work&& work)
{
    if (pool_ == nullptr || bands_.size() == 1) {
        for (Band& band : bands_)
            work(band);
        return;
    }
    pool_->ForEach(bands_.size(), [&](std::size_t i) { work(bands_[i]); });
}

CleanupPlanes::RingRows CleanupPlanes::RingSlot(Band& band, std::int32_t t)
{
    RingRows rows;
    for (std::size_t kind = 0; kind < RingKinds; ++kind)
        rows[kind] = band.Ring.data() + (kind * 4 + static_cast<std::size_t>(t & 3)) * stride_ + 1;
    return rows;
}

CleanupPlanes::RingRows CleanupPlanes::TailSlot(Band& band, std::int32_t i)
{
    RingRows rows;
    for (std::size_t kind = 0; kind < RingKinds; ++kind)
        rows[kind] = band.Tail.data() + (kind * 2 + static_cast<std::size_t>(i)) * stride_ + 1;
    return rows;
}

void CleanupPlanes::BlueSet()
{
    if (other_.empty())
        BlueSetRows<false>();
    else
        BlueSetRows<true>();
}

namespace {

    // The rows a band marks in a pass whose marks lie in rows first … last.
    struct MarkRows {
        std::int32_t First;
        std::int32_t End;
        bool Empty() const { return First >= End; }
    };

    template <class Band> MarkRows Within(const Band& band, std::int32_t first, std::int32_t last)
    {
        return { std::max(band.First, first), std::min(band.End, last + 1) };
    }

} // namespace

// The marks of row y come from the results of anchor rows y − 2 … y + 1, and those of anchor row t
// from pixel rows t − 1 … t + 1 as they stood before the pass (cleanup_planes.cpp, at the top). So
// a band first makes, from the picture as every band found it, the results that read rows of other
// bands (its first three anchor rows and its last two); once every band has them, each band makes
// the rest and marks its own rows, reading and writing none but its own.
template <bool WithOther> void CleanupPlanes::BlueSetRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    ForEachBand([&](Band& band) { BlueEdges<WithOther>(band); });
    ForEachBand([&](Band& band) { BlueBand<WithOther>(band); });
}

template <bool WithOther> void CleanupPlanes::BlueEdges(Band& band)
{
    const MarkRows rows = Within(band, 1, height_ - 2);
    if (rows.Empty())
        return;
    for (std::int32_t t = rows.First - 2; t <= rows.First; ++t)
        BlueResults<WithOther>(band, t, RingSlot(band, t));
    for (std::int32_t t = std::max(rows.First + 1, rows.End - 1); t <= rows.End; ++t)
        BlueResults<WithOther>(band, t, TailSlot(band, t - (rows.End - 1)));
}

template <bool WithOther> void CleanupPlanes::BlueBand(Band& band)
{
    const MarkRows rows = Within(band, 1, height_ - 2);
    if (rows.Empty())
        return;
    for (std::int32_t t = rows.First + 1; t <= rows.End; ++t) {
        const RingRows slot = RingSlot(band, t);
        if (t >= rows.End - 1) {
            const RingRows tail = TailSlot(band, t - (rows.End - 1));
            for (std::size_t kind = 0; kind < RingKinds; ++kind)
                std::copy_n(tail[kind], words_, slot[kind]);
        } else {
            BlueResults<WithOther>(band, t, slot);
        }
        const std::int32_t y = t - 1;
        ForEachRun(ActiveMask(y), maskWords_,
            [&](std::size_t first, std::size_t end) { BlueMarks(band, y, first, end); });
    }
}

// The results of anchor row t, where a mark row that reads them is active; rows outside the
// anchors have none.
template <bool WithOther>
void CleanupPlanes::BlueResults(Band& band, std::int32_t t, const RingRows& rows)
{
    const std::int32_t lastY = height_ - 3;
    if (t < 1 || t > lastY) {
        for (Word* row : rows)
            std::fill(row - 1, row - 1 + stride_, 0);
        return;
    }
    // A result of anchor row t feeds the marks of rows t − 1 … t + 2, each word also the word to
    // its right; so row t is computed wherever one of those rows is active.
    Word* needed = band.Needed.data();
    const Word* above = ActiveMask(t - 1);
    const Word* below = ActiveMask(t + 2);
    for (std::size_t i = 0; i < maskWords_; ++i)
        needed[i] = above[i] | below[i];
    for (std::size_t i = 0; i < maskWords_; ++i)
        needed[i] |= East(needed[i], needed[i + 1]);
    ForEachRun(needed, maskWords_,
        [&](std::size_t first, std::size_t end) { BlueRow<WithOther>(t, first, end, rows); });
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
void CleanupPlanes::BlueRow(
    std::int32_t t, std::size_t first, std::size_t end, const RingRows& rows)
{
    const Word* black = black_.data();
    const Word* blue = blue_.data();
    const Word* other = other_.data();
    const std::size_t above = Index(t - 1, 0), here = Index(t, 0), below = Index(t + 1, 0);
    auto at = [&](std::size_t row, std::size_t w) {
        // w is one past the word meant, so that the guard word left of word 0 is w = 0.
        return PixelsAt<WithOther>(black, blue, other, row + w - 1);
    };
    Word* falling = rows[FallingRing];
    Word* rising = rows[RisingRing];
    Word* lineEnds = rows[LineEndRing];
    Word* endsAbove = rows[AboveRing];
    Word* endsLeft = rows[LeftRing];
    Word* endsBelow = rows[BelowRing];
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

void CleanupPlanes::BlueMarks(Band& band, std::int32_t y, std::size_t first, std::size_t end)
{
    const RingRows twoAbove = RingSlot(band, y - 2), above = RingSlot(band, y - 1),
                   here = RingSlot(band, y), below = RingSlot(band, y + 1);
    const Word* falling = here[FallingRing];
    const Word* fallingAbove = above[FallingRing];
    const Word* fallingTwoAbove = twoAbove[FallingRing];
    const Word* rising = here[RisingRing];
    const Word* risingAbove = above[RisingRing];
    const Word* risingTwoAbove = twoAbove[RisingRing];
    const Word* risingBelow = below[RisingRing];
    const Word* lineEnds = here[LineEndRing];
    const Word* lineEndsAbove = above[LineEndRing];
    const Word* endsAbove = here[AboveRing];
    const Word* endsLeft = here[LeftRing];
    const Word* endsBelow = here[BelowRing];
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
        RedSetVertical<true, false>();
    else
        RedSetVertical<true, true>();
}

void CleanupPlanes::RedSetBottom()
{
    if (other_.empty())
        RedSetVertical<false, false>();
    else
        RedSetVertical<false, true>();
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

void CleanupPlanes::ClearMarks(std::int32_t y, std::size_t w, Word marks)
{
    if (marks == 0)
        return;
    black_[Index(y, w)] &= ~marks;
    MarkChanged(y, w);
}

// A row reads only itself: the bands run at once.
template <bool WithOther> void CleanupPlanes::RedSetLeftRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    ForEachBand([&](Band& band) {
        const MarkRows rows = Within(band, 1, lastY);
        for (std::int32_t y = rows.First; y < rows.End; ++y)
            ForEachWordBackwards(ActiveMask(y), maskWords_, [&](std::size_t w) {
                const std::size_t i = Index(y, w);
                const Word black = black_[i];
                if (black == 0)
                    return;
                ClearMarks(y, w,
                    West(white(i), white(i - 1)) & black & East(black, black_[i + 1])
                        & shiftedColumns_[w]);
            });
    });
}

template <bool WithOther> void CleanupPlanes::RedSetRightRows()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    ForEachBand([&](Band& band) {
        const MarkRows rows = Within(band, 1, lastY);
        for (std::int32_t y = rows.First; y < rows.End; ++y)
            ForEachWord(ActiveMask(y), maskWords_, [&](std::size_t w) {
                const std::size_t i = Index(y, w);
                const Word black = black_[i];
                if (black == 0)
                    return;
                ClearMarks(y, w,
                    West(black, black_[i - 1]) & black & East(white(i), white(i + 1))
                        & shiftedColumns_[w]);
            });
    });
}

// The marks of row r (the middle pixel of the pattern): RedSetTop needs the row above white and
// the row below black, RedSetBottom the row above black and the row below white.
template <bool FromBelow, bool WithOther>
Word CleanupPlanes::VerticalMarks(std::size_t i, std::size_t w) const
{
    const WhiteOf<WithOther> white { black_.data(), blue_.data(), other_.data() };
    const Word black = black_[i];
    if (black == 0)
        return 0;
    if constexpr (FromBelow)
        return white(i - stride_) & black & black_[i + stride_] & anchorColumns_[w];
    else
        return black_[i - stride_] & black & white(i + stride_) & anchorColumns_[w];
}

// RedSetTop walks its rows from the bottom up, RedSetBottom from the top down (why, at the top of
// this file). A band's first and last rows read a row of the band next to it: their marks are
// made first, from the picture as every band found it, and put in place after the band's other
// rows, so no band reads a row another band writes.
template <bool FromBelow, bool WithOther> void CleanupPlanes::RedSetVertical()
{
    const std::int32_t lastX = width_ - 3, lastY = height_ - 3;
    if (lastX <= 0 || lastY <= 0 || !anyActive_)
        return;
    auto rowsOf = [&](const Band& band) { return Within(band, 2, lastY + 1); };
    auto edge = [&](const Band& band, int k) {
        const MarkRows rows = rowsOf(band);
        return k == 0 ? rows.First : rows.End - 1;
    };
    ForEachBand([&](Band& band) {
        const MarkRows rows = rowsOf(band);
        for (int k = 0; k < 2 && !rows.Empty(); ++k) {
            Word* marks = band.EdgeMarks.data() + static_cast<std::size_t>(k) * words_;
            std::fill_n(marks, words_, 0);
            const std::int32_t r = edge(band, k);
            ForEachWord(ActiveMask(r), maskWords_, [&](std::size_t w) {
                marks[w] = VerticalMarks<FromBelow, WithOther>(Index(r, w), w);
            });
        }
    });
    ForEachBand([&](Band& band) {
        const MarkRows rows = rowsOf(band);
        if (rows.Empty())
            return;
        auto row = [&](std::int32_t r) {
            ForEachWord(ActiveMask(r), maskWords_, [&](std::size_t w) {
                ClearMarks(r, w, VerticalMarks<FromBelow, WithOther>(Index(r, w), w));
            });
        };
        if constexpr (FromBelow)
            for (std::int32_t r = rows.End - 2; r > rows.First; --r)
                row(r);
        else
            for (std::int32_t r = rows.First + 1; r < rows.End - 1; ++r)
                row(r);
        for (int k = 0; k < 2; ++k) {
            const std::int32_t r = edge(band, k);
            if (k == 1 && r == rows.First)
                break; // a band of one row
            const Word* marks = band.EdgeMarks.data() + static_cast<std::size_t>(k) * words_;
            for (std::size_t w = 0; w < words_; ++w)
                ClearMarks(r, w, marks[w]);
        }
    });
}

void CleanupPlanes::WhiteSet()
{
    // The marks of the red passes are white already; what is left is the picture's own red.
    if (red_.empty())
        return;
    ForEachBand([&](Band& band) {
        for (std::int32_t y = band.First; y < band.End; ++y)
            for (std::size_t w = 0; w < words_; ++w) {
                const std::size_t i = Index(y, w);
                if (red_[i] == 0)
                    continue;
                other_[i] &= ~red_[i];
                MarkChanged(y, w);
            }
    });
    std::vector<Word>().swap(red_);
    if (!hasColour_)
        std::vector<Word>().swap(other_);
}

void CleanupPlanes::BlackSet()
{
    ForEachBand([&](Band& band) {
        const std::size_t first = static_cast<std::size_t>(band.First) * stride_;
        const std::size_t end = static_cast<std::size_t>(band.End) * stride_;
        for (std::size_t i = first; i < end; ++i)
            black_[i] |= blue_[i];
        std::fill(blue_.begin() + static_cast<std::ptrdiff_t>(first),
            blue_.begin() + static_cast<std::ptrdiff_t>(end), 0);
    });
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
    const std::int32_t width = width_;
    const std::int32_t height = height_;
    WordVector bits;
    if (pool_ == nullptr || bands_.size() == 1) {
        // Row y of the mask lies at or before row y of the plane, so moving the rows in order
        // never overwrites one that is still to move.
        bits = std::move(black_);
        for (std::int32_t y = 0; y < height_; ++y)
            std::memmove(bits.data() + static_cast<std::size_t>(y) * words_,
                bits.data() + Index(y, 0), words_ * sizeof(Word));
    } else if (width > 0 && height > 0) {
        // On several threads the rows go to a mask of their own, band by band, so that moving
        // them and the first touch of the mask's pages are spread over the threads. The blue
        // plane, empty since BlackSet, goes first, so the two blocks held at once are no more
        // than before.
        WordVector().swap(blue_);
        bits.resize(words_ * static_cast<std::size_t>(height_));
        ForEachBand([&](const Band& band) {
            for (std::int32_t y = band.First; y < band.End; ++y)
                std::memcpy(bits.data() + static_cast<std::size_t>(y) * words_,
                    black_.data() + Index(y, 0), words_ * sizeof(Word));
        });
    }
    // The other planes go first; on one thread the two guard words a row kept stay unused at the
    // end.
    *this = CleanupPlanes();
    if (width == 0 || height == 0)
        return InkMask(width, height);
    return InkMask::FromWords(width, height, std::move(bits));
}

} // namespace rastrel
