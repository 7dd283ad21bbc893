#include "raster/pixel_bits.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rastrel {
namespace {

    static_assert(std::endian::native == std::endian::little,
        "ink words are stored as bytes in little-endian order");

#if defined(__SSE2__)
    // For 12 bits of byte matches (four pixels of three bytes, each bit already the AND of the
    // pixel's three), the four pixel bits found at bits 0, 3, 6 and 9.
    constexpr std::array<std::uint8_t, 4096> EveryThirdBit = [] {
        std::array<std::uint8_t, 4096> table {};
        for (unsigned v = 0; v < 4096; ++v)
            table[v] = static_cast<std::uint8_t>(
                (v & 1) | (v >> 3 & 1) << 1 | (v >> 6 & 1) << 2 | (v >> 9 & 1) << 3);
        return table;
    }();

    // Sixteen pixels of a 24-bit row from `p`: bit i set when pixel i has all three bytes equal.
    inline unsigned Uniform16(const std::uint8_t* p, __m128i value)
    {
        const auto load = [](const std::uint8_t* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        const std::uint64_t m
            = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), value)))
            | static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + 16), value)))
                << 16
            | static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + 32), value)))
                << 32;
        const std::uint64_t t = m & m >> 1 & m >> 2;
        return EveryThirdBit[t & 0xFFF] | EveryThirdBit[t >> 12 & 0xFFF] << 4
            | EveryThirdBit[t >> 24 & 0xFFF] << 8 | EveryThirdBit[t >> 36 & 0xFFF] << 12;
    }

    // Whether any of the 192 bytes of 64 pixels from `p` equals the value: most of a drawing is
    // paper, and a word of paper is known at one byte test per byte.
    inline bool AnyByte192(const std::uint8_t* p, __m128i value)
    {
        __m128i any = _mm_setzero_si128();
        for (int i = 0; i < 192; i += 16)
            any = _mm_or_si128(any,
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), value));
        return _mm_movemask_epi8(any) != 0;
    }
#endif

} // namespace

void UniformPixelBits(const std::uint8_t* row, std::int32_t width, std::uint8_t value, Word* out)
{
    const std::size_t words = WordsFor(width);
    std::memset(out, 0, words * sizeof(Word));
    std::int32_t x = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; x + 64 <= width; x += 64) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        if (!AnyByte192(p, wanted))
            continue;
        out[x >> 6] = Word { Uniform16(p, wanted) } | Word { Uniform16(p + 48, wanted) } << 16
            | Word { Uniform16(p + 96, wanted) } << 32 | Word { Uniform16(p + 144, wanted) } << 48;
    }
    for (; x + 16 <= width; x += 16)
        out[x >> 6] |= Word { Uniform16(row + 3 * static_cast<std::size_t>(x), wanted) }
            << (x & 63);
#endif
    for (; x < width; ++x) {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        if (p[0] == value && p[1] == value && p[2] == value)
            out[x >> 6] |= Word { 1 } << (x & 63);
    }
}

void IndexPixelBits(const std::uint8_t* row, std::int32_t width, std::uint8_t value, Word* out)
{
    const std::size_t words = WordsFor(width);
    std::memset(out, 0, words * sizeof(Word));
    std::int32_t x = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const auto matches = [&](std::int32_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), wanted);
    };
    for (; x + 64 <= width; x += 64) {
        const __m128i a = matches(x), b = matches(x + 16), c = matches(x + 32), d = matches(x + 48);
        // A word of paper is known at one test of its 64 bytes.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0)
            continue;
        out[x >> 6] = Word { static_cast<std::uint16_t>(_mm_movemask_epi8(a)) }
            | Word { static_cast<std::uint16_t>(_mm_movemask_epi8(b)) } << 16
            | Word { static_cast<std::uint16_t>(_mm_movemask_epi8(c)) } << 32
            | Word { static_cast<std::uint16_t>(_mm_movemask_epi8(d)) } << 48;
    }
    for (; x + 16 <= width; x += 16) {
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(matches(x)));
        out[x >> 6] |= Word { bits } << (x & 63);
    }
#endif
    for (; x < width; ++x)
        if (row[x] == value)
            out[x >> 6] |= Word { 1 } << (x & 63);
}

void StoreInkRow(const Word* ink, std::int32_t width, std::uint8_t* row)
{
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    for (std::size_t w = 0, at = 0; w < WordsFor(width); ++w, at += 8) {
        const Word v = MirrorBytes(ink[w]);
        if (at + 8 <= rowBytes)
            std::memcpy(row + at, &v, 8);
        else
            for (std::size_t j = 0; at + j < rowBytes; ++j)
                row[at + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
}

} // namespace rastrel
