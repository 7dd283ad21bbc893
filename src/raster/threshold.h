// Turning a grey or colour picture into black and white at a luminance threshold, for scans whose
// line work is dark grey or noisy rather than exactly black, and choosing that threshold from the
// picture itself. Both work on rows as a reader delivers them, so the picture is never held whole:
// the threshold passes 1-bit rows on to the sink behind it, and the histogram only counts.
#pragma once

#include "raster/row_sink.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rastrel {

class RasterImage;

// The luminance of a colour value 0x00BBGGRR by the Rec. 601 weights on its 8-bit channels,
// rounded to the nearest integer: Y = (299 R + 587 G + 114 B + 500) / 1000, 0 to 255.
int Luminance(std::int32_t colour);

// How many pixels a picture has of each luminance.
using LuminanceCounts = std::array<std::uint64_t, 256>;

// A sink that makes every pixel whose luminance (through the palette at 8 bits or fewer; index
// entries past the palette read as black) is at most the threshold black, every other white, and
// passes the rows on to `next` at 1 bit per pixel with palette { White, Black } (index 1 black).
class ThresholdSink final : public RowSink {
public:
    // Throws Error for a threshold outside 0 to 255.
    ThresholdSink(RowSink& next, int threshold);
    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override;

private:
    RowSink& next_;
    // Y <= T exactly when 299 R + 587 G + 114 B + 500 < 1000 (T + 1), so the test needs no
    // division: a 24-bit pixel is ink when its weighted sum is below 1000 T + 500.
    std::int32_t limit_;
    std::int32_t width_ = 0;
    int bitCount_ = 0;
    std::array<bool, 256> inkIndex_ {};
    std::vector<std::uint8_t> out_; // one 1-bit row
};

// A sink that counts the pixels of each luminance, reading through the palette at 8 bits or
// fewer; a restart (a second Begin) counts afresh.
class LuminanceHistogram final : public RowSink {
public:
    void Begin(const RowFormat& format) override;
    void Row(std::int32_t y, const std::uint8_t* pixels) override;
    LuminanceCounts Counts() const;

private:
    std::int32_t width_ = 0;
    int bitCount_ = 0;
    std::vector<std::int32_t> palette_;
    LuminanceCounts counts_ {}; // by luminance at 24 bits, by palette index below
};

// The threshold Otsu's method picks from a 256-bin luminance histogram: the T that gives the
// greatest between-class variance when the pixels at most T are one class and the rest the
// other. Several T give the same variance when no pixel lies between them (a gap in the
// histogram, as between the ink and the paper of a clean drawing): the middle of the first such
// run is taken, rounded down. A histogram of a single luminance, or an empty one, gives 127.
int OtsuThreshold(const LuminanceCounts& counts);

// The same two for a picture in memory. ApplyThreshold replaces the picture by its 1-bit form
// (run-length encoded rows are decoded first); it throws Error for a threshold outside 0 to 255
// and then leaves the picture as it was.
void ApplyThreshold(RasterImage& picture, int threshold);
int OtsuThreshold(const RasterImage& picture);

} // namespace rastrel
