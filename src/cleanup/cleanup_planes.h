// The picture that the cleanup passes work on, held as bit planes instead of 24-bit pixels: one bit
// per pixel for exact black, for blue (protected ink), for every colour that is neither white nor
// black nor blue, and for pure red until the first WhiteSet; a pixel in none of them is white.
// Row y counts from the top; bit i of word w of a row is column x = 64w + i.
#pragma once

#include "raster/ink_mask.h"
#include "raster/row_batch.h"
#include "raster/row_sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastrel {

class RasterImage;
class WorkPool;

// The enumerators share their names with the colour constants of the raster image; they are
// scoped, so nothing is hidden, but GCC's -Wshadow warns when both are seen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class PixelClass : std::uint8_t { White, Black, Red, Blue, Other };
#pragma GCC diagnostic pop

// The class of a colour value, 0x00BBGGRR (the top byte is not looked at).
PixelClass ClassOf(std::int32_t colour);

// The passes keep the rules' anchors (x = 1 … width − 3, y = 1 … height − 3), their loop orders and
// their in-place reads, but evaluate a whole 64-pixel word at a time: every rule is rewritten as
// the equivalent test on the picture as it stood before the pass (see cleanup_planes.cpp for why
// each one is equal). A red mark is white as soon as its pass ends, because only the WhiteSet that
// follows reads it; ClassAt therefore shows red only for the picture's own red pixels.
//
// Work is skipped where it cannot change anything: an iteration visits only tiles of 16 rows by
// 64 columns that hold ink and lie next to a tile the previous iteration changed (one iteration
// reads at most 10 pixels around each pixel it changes), so a settled picture costs nothing.
//
// Given a work pool, every pass splits the rows into bands of whole tiles and runs the bands on its
// threads; the planes come out the same as on one thread (see cleanup_planes.cpp for why).
class CleanupPlanes {
public:
    // Classifies every pixel of a raster at 1, 4, 8 or 24 bits, run-length encoded or not, by the
    // colour it would have after a conversion to 24 bits (a palette index past the palette is
    // black, as in that conversion).
    //
    // `skipSettledTiles` false makes every iteration visit every tile with ink: slower, for
    // checking the skipping against.
    explicit CleanupPlanes(const RasterImage& picture, bool skipSettledTiles = true);
    CleanupPlanes() = default; // an empty picture

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // The threads the passes spread their bands over from now on; null: the calling thread.
    void UsePool(WorkPool* pool);

    void BlueSet();
    void RedSetLeft();
    void RedSetRight();
    void RedSetTop();
    void RedSetBottom();
    void WhiteSet();
    void BlackSet();

    // Closes one iteration of twelve sub-steps; the next one visits only where this one changed
    // something (or could be affected by it).
    void FinishIteration();
    // True once an iteration has changed nothing: every further sub-step is then a no-op.
    bool Settled() const { return !anyActive_ && red_.empty(); }

    PixelClass ClassAt(std::int32_t x, std::int32_t y) const;

    // The exact-black pixels at 1 bit per pixel, palette index 0 white and 1 black: all that the
    // trace reads of a cleaned picture.
    RasterImage InkPicture() const;
    // The same as the trace's ink mask, made from the black plane in place; the planes are left
    // empty.
    InkMask TakeInk();

private:
    friend class CleanupPlanesSink;
    using Word = std::uint64_t;

    // Classification, row by row as a reader delivers them.
    void StartClasses(const RowFormat& format);
    void HoldRowsTo(std::int32_t y);
    void ClassifyRow(std::int32_t y, const std::uint8_t* row);
    // Classifies a row whose storage is held when that writes only the row's own black and blue
    // words, so that rows can be classified on several threads at once; false, with nothing
    // stored, for a row that needs the other planes. `scratch` holds 2 × words_ words.
    bool ClassifyRowAlone(std::int32_t y, const std::uint8_t* row, Word* scratch);
    void FinishClasses();
    bool OneBitMarksOrColours() const;
    void ClassifyOneBit(std::int32_t y, const std::uint8_t* row);
    void ClassifyPixels(std::int32_t y, const std::uint8_t* row);
    bool ClassifyBlackAndWhite(std::int32_t y, const std::uint8_t* row, Word* scratch);
    void StoreClassWords(
        std::int32_t y, std::size_t w, Word black, Word blue, Word red, Word other);
    void MakeColumnMasks();
    void StartActivity();

    // Rows First … End − 1 of the picture, a whole number of tiles, with what a pass needs of
    // its own while it works on them.
    struct Band {
        std::int32_t First = 0;
        std::int32_t End = 0;
        std::vector<Word> Ring; // four rows of each per-anchor result of BlueSet, by row modulo 4
        std::vector<Word> Tail; // the results of BlueSet's last two anchor rows, made beforehand
        std::vector<Word> EdgeMarks; // a vertical red pass's marks of the first and last row
        std::vector<Word> Needed; // one bit per tile of a row, and a zero word after them
    };
    // The rows of each result of BlueSet for one anchor row: word 0 of each, a zero guard word
    // before it.
    using RingRows = std::array<Word*, 6>;

    void PlanBands();
    template <class Work> void ForEachBand(Work&& work);
    RingRows RingSlot(Band& band, std::int32_t t);
    RingRows TailSlot(Band& band, std::int32_t i);

    template <bool WithOther> void BlueSetRows();
    template <bool WithOther> void BlueEdges(Band& band);
    template <bool WithOther> void BlueBand(Band& band);
    template <bool WithOther> void BlueResults(Band& band, std::int32_t t, const RingRows& rows);
    template <bool WithOther>
    void BlueRow(std::int32_t t, std::size_t first, std::size_t end, const RingRows& rows);
    void BlueMarks(Band& band, std::int32_t y, std::size_t first, std::size_t end);
    template <bool WithOther> void RedSetLeftRows();
    template <bool WithOther> void RedSetRightRows();
    template <bool FromBelow, bool WithOther> void RedSetVertical();
    template <bool FromBelow, bool WithOther>
    Word VerticalMarks(std::size_t i, std::size_t w) const;
    void ClearMarks(std::int32_t y, std::size_t w, Word marks);

    std::size_t Index(std::int32_t y, std::size_t w) const
    {
        return static_cast<std::size_t>(y) * stride_ + 1 + w;
    }
    const Word* ActiveMask(std::int32_t y) const;
    void MarkChanged(std::int32_t y, std::size_t w);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t words_ = 0; // words per row holding pixels
    std::size_t stride_ = 0; // words_ plus a zero guard word on each side

    WordVector black_; // handed over as the ink mask at the end
    WordVector blue_;
    std::vector<Word> other_; // empty while no pixel is grey, coloured or (before WhiteSet) red
    std::vector<Word> red_; // the picture's own red pixels; empty after the first WhiteSet
    bool hasColour_ = false; // some pixel is neither white, black, red nor blue
    int bitCount_ = 0; // of the rows being classified
    std::array<PixelClass, 256> classes_ {}; // of each palette index
    int blackIndex_ = -1; // the one index of class black, -1 for none or several
    int whiteIndex_ = -1; // the same for white
    std::vector<Word> rowWords_; // scratch for one row

    std::vector<Word> anchorColumns_; // x = 1 … width − 3
    std::vector<Word> shiftedColumns_; // x = 2 … width − 2: the pixel after an anchor

    // One bit per tile, tileRows_ rows of maskWords_ words.
    std::size_t tileRows_ = 0;
    std::size_t maskWords_ = 0;
    std::vector<Word> inked_; // tiles that held ink at the start; no other tile ever changes
    std::vector<Word> active_;
    std::vector<Word> changed_;
    bool anyActive_ = false;
    bool skipSettledTiles_ = true;

    WorkPool* pool_ = nullptr;
    std::vector<Band> bands_;
};

// Builds the cleanup's planes from the rows a reader delivers, so the picture is never held at its
// own depth.
class CleanupPlanesSink final : public RowSink {
public:
    // With a pool, the planes' fresh memory is cleared on its threads, the first touch of a
    // sheet's hundreds of megabytes, and the rows are classified there in batches (a row with
    // red or coloured pixels on the reading thread, which alone makes the planes for those).
    explicit CleanupPlanesSink(bool skipSettledTiles = true, WorkPool* pool = nullptr)
        : skipSettledTiles_(skipSettledTiles)
        , pool_(pool)
    {
    }
    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override;
    // The planes, once every row has been delivered.
    CleanupPlanes Finish();

private:
    void ClassifyBatch();

    CleanupPlanes planes_;
    bool skipSettledTiles_;
    WorkPool* pool_;
    RowBatch batch_;
    std::vector<std::uint64_t> scratch_; // two rows of words for each piece of a batch
};

} // namespace rastrel
