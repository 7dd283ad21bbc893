// The picture that the cleanup passes work on, held as bit planes instead of 24-bit pixels: one bit
// per pixel for exact black, for blue (protected ink), for every colour that is neither white nor
// black nor blue, and for pure red until the first WhiteSet; a pixel in none of them is white.
// Row y counts from the top; bit i of word w of a row is column x = 64w + i.
#pragma once

#include "raster/ink_mask.h"
#include "raster/row_sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastrel {

class RasterImage;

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
    void FinishClasses();
    void ClassifyOneBit(std::int32_t y, const std::uint8_t* row);
    void ClassifyPixels(std::int32_t y, const std::uint8_t* row);
    bool ClassifyBlackAndWhite(std::int32_t y, const std::uint8_t* row);
    void StoreClassWords(
        std::int32_t y, std::size_t w, Word black, Word blue, Word red, Word other);
    void MakeColumnMasks();
    void StartActivity();

    template <bool WithOther> void BlueSetRows();
    template <bool WithOther> void BlueRow(std::int32_t t, std::size_t first, std::size_t end);
    void BlueMarks(std::int32_t y, std::size_t first, std::size_t end);
    template <bool WithOther> void RedSetLeftRows();
    template <bool WithOther> void RedSetRightRows();
    template <bool WithOther> void RedSetTopRows();
    template <bool WithOther> void RedSetBottomRows();

    std::size_t Index(std::int32_t y, std::size_t w) const
    {
        return static_cast<std::size_t>(y) * stride_ + 1 + w;
    }
    const Word* ActiveMask(std::int32_t y) const;
    // Word 0 of the ring row of anchor row t; the word before it is a zero guard.
    Word* RingRow(std::size_t kind, std::int32_t t)
    {
        return ring_.data() + (kind * 4 + static_cast<std::size_t>(t & 3)) * stride_ + 1;
    }
    void MarkChanged(std::int32_t y, std::size_t w);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t words_ = 0; // words per row holding pixels
    std::size_t stride_ = 0; // words_ plus a zero guard word on each side

    WordVector black_; // handed over as the ink mask at the end
    std::vector<Word> blue_;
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

    // Four rows of each per-anchor result of BlueSet, indexed by row modulo 4.
    std::vector<Word> ring_;
    std::vector<Word> scratchMask_;
};

// Builds the cleanup's planes from the rows a reader delivers, so the picture is never held at its
// own depth.
class CleanupPlanesSink final : public RowSink {
public:
    explicit CleanupPlanesSink(bool skipSettledTiles = true)
        : skipSettledTiles_(skipSettledTiles)
    {
    }
    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override
    {
        planes_.ClassifyRow(y, pixels);
    }
    // The planes, once every row has been delivered.
    CleanupPlanes Finish();

private:
    CleanupPlanes planes_;
    bool skipSettledTiles_;
};

} // namespace rastrel
