#include "raster/threshold.h"

#include "common/error.h"
#include "raster/raster_image.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace rastrel {
namespace {

    using Histogram = std::array<std::uint64_t, 256>;

    // Y <= T exactly when 299 R + 587 G + 114 B + 500 < 1000 (T + 1), so the test needs no
    // division: a pixel is ink when its weighted sum is below 1000 T + 500.
    struct InkTest {
        std::array<std::int32_t, 256> Red {};
        std::array<std::int32_t, 256> Green {};
        std::array<std::int32_t, 256> Blue {};
        std::int32_t Limit;

        explicit InkTest(int threshold)
            : Limit(1000 * threshold + 500)
        {
            for (int v = 0; v < 256; ++v) {
                Red[v] = 299 * v;
                Green[v] = 587 * v;
                Blue[v] = 114 * v;
            }
        }

        // `pixel` points at the blue, green and red bytes of a 24-bit pixel.
        bool Ink(const std::uint8_t* pixel) const
        {
            return Red[pixel[2]] + Green[pixel[1]] + Blue[pixel[0]] < Limit;
        }
    };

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

    // The 24-bit rows first to end, counted with four histograms in turn: long runs of paper
    // would otherwise make every count wait for the one before it.
    Histogram CountRows24(const RasterImage& picture, std::int32_t first, std::int32_t end)
    {
        std::array<Histogram, 4> parts {};
        const std::int32_t width = picture.Width();
        for (std::int32_t y = first; y < end; ++y) {
            const std::uint8_t* row = picture.Row(y);
            std::int32_t x = 0;
            for (; x + 4 <= width; x += 4)
                for (std::size_t k = 0; k < 4; ++k)
                    ++parts[k][static_cast<std::size_t>(LuminanceOfBytes(row + 3 * (x + k)))];
            for (; x < width; ++x)
                ++parts[0][static_cast<std::size_t>(LuminanceOfBytes(row + 3 * x))];
        }
        for (std::size_t k = 1; k < 4; ++k)
            for (std::size_t v = 0; v < 256; ++v)
                parts[0][v] += parts[k][v];
        return parts[0];
    }

    // A large 24-bit picture is counted in bands of rows on several threads, since the count
    // reads every byte of it; when no thread can be started the band is counted here.
    Histogram CountPixels24(const RasterImage& picture)
    {
        const std::int32_t height = picture.Height();
        constexpr std::uint64_t parallelFrom = 16u << 20;
        unsigned bands = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        if (picture.Stride() * static_cast<std::uint64_t>(height) < parallelFrom)
            bands = 1;
        const std::int32_t bandRows
            = static_cast<std::int32_t>((static_cast<unsigned>(height) + bands - 1) / bands);
        std::vector<Histogram> counts(bands, Histogram {});
        {
            std::vector<std::jthread> helpers;
            for (unsigned b = 1; b < bands; ++b) {
                const std::int32_t first = static_cast<std::int32_t>(b) * bandRows;
                const std::int32_t end = std::min(height, first + bandRows);
                if (first >= end)
                    break;
                try {
                    helpers.emplace_back([&picture, &counts, b, first, end] {
                        counts[b] = CountRows24(picture, first, end);
                    });
                } catch (const std::system_error&) {
                    counts[b] = CountRows24(picture, first, end);
                }
            }
            counts[0] = CountRows24(picture, 0, std::min(height, bandRows));
        }
        for (unsigned b = 1; b < bands; ++b)
            for (std::size_t v = 0; v < 256; ++v)
                counts[0][v] += counts[b][v];
        return counts[0];
    }

    Histogram LuminanceHistogram(const RasterImage& picture)
    {
        if (picture.BitCount() == 24)
            return CountPixels24(picture);
        Histogram histogram {};
        const std::int32_t width = picture.Width();
        Histogram byIndex {};
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            const std::uint8_t* row = picture.Row(y);
            for (std::int32_t x = 0; x < width; ++x)
                ++byIndex[IndexAt(row, x, picture.BitCount())];
        }
        for (int i = 0; i < 256; ++i)
            histogram[static_cast<std::size_t>(Luminance(picture.GetColors(i)))]
                += byIndex[static_cast<std::size_t>(i)];
        return histogram;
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

void ApplyThreshold(RasterImage& picture, int threshold)
{
    if (threshold < 0 || threshold > 255)
        throw Error("threshold " + std::to_string(threshold) + " outside 0 to 255");
    picture.Decode();
    const std::int32_t width = picture.Width();
    const std::int32_t height = picture.Height();
    const int bitCount = picture.BitCount();
    RasterImage result = RasterImage::Blank(width, height, 1, { White, Black });
    const InkTest test(threshold);
    std::array<bool, 256> inkIndex {};
    for (int i = 0; i < 256; ++i)
        inkIndex[static_cast<std::size_t>(i)] = Luminance(picture.GetColors(i)) <= threshold;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = picture.Row(y);
        std::uint8_t* out = result.Row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const bool ink
                = bitCount == 24 ? test.Ink(in + 3 * x) : inkIndex[IndexAt(in, x, bitCount)];
            if (ink)
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80u >> (x % 8));
        }
    }
    picture = std::move(result);
}

int OtsuThreshold(const RasterImage& picture)
{
    if (picture.GetCompression() != Compression::None) {
        RasterImage decoded = picture;
        decoded.Decode();
        return OtsuOf(LuminanceHistogram(decoded));
    }
    return OtsuOf(LuminanceHistogram(picture));
}

} // namespace rastrel
