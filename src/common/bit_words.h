// Word-wide helpers for the packed one-bit planes of the cleanup and the trace. A plane keeps
// column 64w + i of a row in bit i of word w, so the column to the left of a bit is the next
// lower bit.
#pragma once

#include "common/large_pages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace rastrel {

using Word = std::uint64_t;

// An allocator for planes of hundreds of megabytes: their storage comes from AllocateLarge, and
// new elements stay uninitialised when a vector grows without a value, since a plane whose every
// word is written before it is read need not be cleared first. Growing with a value
// (assign(n, 0), resize(n, 0)) still sets every element.
template <class T> struct UninitialisedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept { }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { FreeLarge(block, n * sizeof(T)); }
    template <class U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using WordVector = std::vector<Word, UninitialisedAllocator<Word>>;

// The pixel at column x + 1 (East), x - 1 (West) or x - 2 (West2) for every column x of a word,
// given the word and its neighbour on that side (0 beyond the row).
constexpr Word East(Word here, Word next) { return here >> 1 | next << 63; }
constexpr Word West(Word here, Word previous) { return here << 1 | previous >> 63; }
constexpr Word West2(Word here, Word previous) { return here << 2 | previous >> 62; }

// The bits of word w that hold columns first … last.
constexpr Word ColumnsInWord(std::size_t w, std::int64_t first, std::int64_t last)
{
    const std::int64_t base = static_cast<std::int64_t>(w) * 64;
    const std::int64_t from = std::max<std::int64_t>(first - base, 0);
    const std::int64_t to = std::min<std::int64_t>(last - base, 63);
    if (from > to)
        return 0;
    const Word upTo = to == 63 ? ~Word { 0 } : (Word { 1 } << (to + 1)) - 1;
    return upTo & ~((Word { 1 } << from) - 1);
}

// Bitmap rows keep the leftmost pixel in the top bit of a byte, the planes in the lowest bit:
// eight bytes of a row, first byte lowest, become one plane word by mirroring every byte.
constexpr Word MirrorBytes(Word v)
{
    v = (v >> 1 & 0x5555555555555555) | (v & 0x5555555555555555) << 1;
    v = (v >> 2 & 0x3333333333333333) | (v & 0x3333333333333333) << 2;
    return (v >> 4 & 0x0F0F0F0F0F0F0F0F) | (v & 0x0F0F0F0F0F0F0F0F) << 4;
}

} // namespace rastrel
