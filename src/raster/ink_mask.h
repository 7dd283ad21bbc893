// A packed map of the ink of a picture: one bit per pixel, set where the pixel's colour is
// exactly black (0x000000). Row y from the top holds WordsPerRow 64-bit words, bit i of word w
// being column 64w + i; bits beyond the width are 0, so outside the picture reads as white.
// The trace reads nothing else of a picture, so readers may build it row by row as they go.
#pragma once

#include "common/bit_words.h"
#include "raster/row_batch.h"
#include "raster/row_sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastrel {

class RasterImage;
class WorkPool;

class InkMask {
public:
    InkMask() = default;
    // A mask without ink.
    InkMask(std::int32_t width, std::int32_t height);

    // The ink of a raster at 1, 4, 8 or 24 bits, read through its palette at the indexed depths
    // (run-length encoded rows are decoded first).
    static InkMask FromRaster(const RasterImage& raster);
    // Takes over rows already packed: `bits` holds height rows of WordsPerRow words.
    static InkMask FromWords(std::int32_t width, std::int32_t height, WordVector bits);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t WordsPerRow() const { return wordsPerRow_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    const std::uint64_t* Row(std::int32_t y) const { return bits_.data() + y * wordsPerRow_; }
    std::uint64_t* Row(std::int32_t y) { return bits_.data() + y * wordsPerRow_; }

    bool IsInk(std::int32_t x, std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && (Row(y)[x >> 6] >> (x & 63) & 1);
    }

private:
    friend class InkMaskSink;
    // The size without storage: the sink grows it as rows arrive.
    static InkMask WithoutRows(std::int32_t width, std::int32_t height);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t wordsPerRow_ = 0;
    WordVector bits_;
};

// The mask as a 1-bit raster: palette index 0 white, 1 black.
RasterImage InkRaster(const InkMask& mask);

// Turns rows of one format into ink words; a palette index past the palette counts as black, as
// the raster reads it.
class InkClassifier {
public:
    InkClassifier() = default;
    explicit InkClassifier(const RowFormat& format);
    // Writes the WordsFor(width) words of one row's ink; the bits beyond the width are 0.
    void Classify(const std::uint8_t* pixels, std::uint64_t* words) const;

private:
    std::int32_t width_ = 0;
    int bitCount_ = 0;
    std::array<bool, 256> black_ {};
    int blackIndex_ = -1; // at 8 bits: the one black index, -1 for none, -2 for several
};

// Builds the ink mask from the rows a reader delivers.
class InkMaskSink final : public RowSink {
public:
    // With a pool, the first touch of the mask's fresh pages, where the system clears them, is
    // spread over its threads, and the rows are classified there in batches.
    explicit InkMaskSink(WorkPool* pool = nullptr)
        : pool_(pool)
    {
    }
    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override;
    // The mask; the sink is empty afterwards. Rows a reader never delivered hold no ink.
    InkMask Take();

private:
    void ClassifyBatch();

    // Holds the rows up to the furthest one delivered, by the steps of RowStorageFor, so that a
    // file that claims more rows than it holds reserves little; a row's words stay uninitialised
    // until it arrives, and rows never delivered are cleared by Take.
    InkMask mask_;
    std::vector<bool> delivered_;
    InkClassifier classifier_;
    WorkPool* pool_;
    RowBatch batch_;
};

} // namespace rastrel
