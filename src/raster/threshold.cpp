#include "raster/threshold.h"

#include "common/error.h"
#include "raster/raster_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using Histogram = LuminanceCounts;

    // Whether the 8 pixels of 24 bits at `pixels` have one colour: each byte equals the one three
    // bytes on.
    bool EightOfOneColour(const std::uint8_t* pixels)
    {
        return std::memcmp(pixels, pixels + 3, 21) == 0;
    }

    int LuminanceOfBytes(const std::uint8_t* pixel)
    {
        return (299 * pixel[2] + 587 * pixel[1] + 114 * pixel[0] + 500) / 1000;
    }

    // The palette index of pixel x in a row of 1, 4 or 8 bits.
    unsigned IndexAt(const std::uint8_t* row, std::int32_t x, int bitCount)
    {
        switch (bitCount) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1u;
        case 4:
            return x % 2 ? row[x / 2] & 0x0Fu : row[x / 2] >> 4u;
        default:
            return row[x];
        }
    }

    // Otsu's between-class variance for the split at t, up to a factor that is the same for
    // every t: (N S0 - S n0)^2 / (n0 n1), or 0 when a class is empty. Along a run of t with no
    // pixels between them the inputs are identical, so equal splits compare exactly equal.
    double Separation(double n0, double s0, double total, double sum)
    {
        const double n1 = total - n0;
        if (n0 == 0 || n1 == 0)
            return 0;
        const double d = total * s0 - sum * n0;
        return d * d / (n0 * n1);
    }

    int OtsuOf(const Histogram& histogram)
    {
        double total = 0;
        double sum = 0;
        for (int v = 0; v < 256; ++v) {
            total += static_cast<double>(histogram[static_cast<std::size_t>(v)]);
            sum += static_cast<double>(v)
                * static_cast<double>(histogram[static_cast<std::size_t>(v)]);
        }
        double n0 = 0;
        double s0 = 0;
        double best = -1;
        int first = 0;
        int last = 0;
        bool inRun = false;
        for (int t = 0; t < 256; ++t) {
            n0 += static_cast<double>(histogram[static_cast<std::size_t>(t)]);
            s0 += static_cast<double>(t)
                * static_cast<double>(histogram[static_cast<std::size_t>(t)]);
            const double value = Separation(n0, s0, total, sum);
            if (value > best) {
                best = value;
                first = last = t;
                inRun = true;
            } else if (value == best && inRun) {
                last = t;
            } else {
                inRun = false;
            }
        }
        return (first + last) / 2;
    }

} // namespace

int Luminance(std::int32_t colour)
{
    const auto c = static_cast<std::uint32_t>(colour);
    const std::uint8_t bytes[3] = { static_cast<std::uint8_t>(c >> 16),
        static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c) };
    return LuminanceOfBytes(bytes);
}

ThresholdSink::ThresholdSink(RowSink& next, int threshold)
    : next_(next)
    , limit_(1000 * threshold + 500)
{
    if (threshold < 0 || threshold > 255)
        throw Error("threshold " + std::to_string(threshold) + " outside 0 to 255");
}

void ThresholdSink::Begin(const RowFormat& format)
{
    width_ = format.Width;
    bitCount_ = format.BitCount;
    const int threshold = (limit_ - 500) / 1000;
    for (std::size_t i = 0; i < inkIndex_.size(); ++i)
        inkIndex_[i]
            = Luminance(i < format.Palette.size() ? format.Palette[i] : Black) <= threshold;
    out_.assign(RasterImage::StrideFor(width_, 1), 0);
    next_.Begin({ format.Width, format.Height, 1, { White, Black } });
}

void ThresholdSink::Row(std::int32_t y, const std::uint8_t* pixels)
{
    std::fill(out_.begin(), out_.end(), std::uint8_t { 0 });
    std::uint8_t* out = out_.data();
    if (bitCount_ == 24) {
        auto ink = [this](const std::uint8_t* pixel) {
            return 299 * pixel[2] + 587 * pixel[1] + 114 * pixel[0] < limit_;
        };
        std::int32_t x = 0;
        // Eight pixels make one output byte; eight of one colour are classified once.
        for (; x + 8 <= width_; x += 8, pixels += 24) {
            std::uint8_t byte = 0;
            if (EightOfOneColour(pixels)) {
                byte = ink(pixels) ? 0xFF : 0;
            } else {
                for (int k = 0; k < 8; ++k)
                    byte = static_cast<std::uint8_t>(byte << 1 | (ink(pixels + 3 * k) ? 1 : 0));
            }
            out[x / 8] = byte;
        }
        for (; x < width_; ++x, pixels += 3)
            if (ink(pixels))
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80u >> (x % 8));
    } else {
        for (std::int32_t x = 0; x < width_; ++x)
            if (inkIndex_[IndexAt(pixels, x, bitCount_)])
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80u >> (x % 8));
    }
    next_.Row(y, out);
}

void LuminanceHistogram::Begin(const RowFormat& format)
{
    width_ = format.Width;
    bitCount_ = format.BitCount;
    palette_ = format.Palette;
    counts_.fill(0);
}

void LuminanceHistogram::Row(std::int32_t, const std::uint8_t* pixels)
{
    if (bitCount_ != 24) {
        for (std::int32_t x = 0; x < width_; ++x)
            ++counts_[IndexAt(pixels, x, bitCount_)];
        return;
    }
    // Four histograms in turn: long runs of paper would otherwise make every count wait for the
    // one before it. Eight pixels of one colour, as paper mostly is, are counted at once.
    std::array<LuminanceCounts, 4> parts {};
    std::int32_t x = 0;
    for (; x + 8 <= width_; x += 8, pixels += 24) {
        if (EightOfOneColour(pixels)) {
            parts[0][static_cast<std::size_t>(LuminanceOfBytes(pixels))] += 8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k)
            ++parts[k % 4][static_cast<std::size_t>(LuminanceOfBytes(pixels + 3 * k))];
    }
    for (; x < width_; ++x, pixels += 3)
        ++parts[0][static_cast<std::size_t>(LuminanceOfBytes(pixels))];
    for (std::size_t v = 0; v < 256; ++v)
        counts_[v] += parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v];
}

LuminanceCounts LuminanceHistogram::Counts() const
{
    if (bitCount_ == 24)
        return counts_;
    LuminanceCounts byLuminance {};
    for (std::size_t i = 0; i < counts_.size(); ++i)
        byLuminance[static_cast<std::size_t>(Luminance(i < palette_.size() ? palette_[i] : Black))]
            += counts_[i];
    return byLuminance;
}

int OtsuThreshold(const LuminanceCounts& counts) { return OtsuOf(counts); }

void ApplyThreshold(RasterImage& picture, int threshold)
{
    RasterSink result;
    ThresholdSink sink(result, threshold);
    SendRows(picture, sink);
    picture = result.Take();
}

int OtsuThreshold(const RasterImage& picture)
{
    LuminanceHistogram histogram;
    SendRows(picture, histogram);
    return OtsuOf(histogram.Counts());
}

} // namespace rastrel
