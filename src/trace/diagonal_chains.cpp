#include "trace/diagonal_chains.h"

#include "common/bit_words.h"
#include "common/error.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace rastrel {
namespace {

    // Rows of link bits, computed on demand: bit x of row y is set when (x, y) starts a link.
    class LinkRows {
    public:
        LinkRows(const InkMask& mask, int dy)
            : mask_(mask)
            , dy_(dy)
            , words_(mask.WordsPerRow())
        {
        }

        // Words first … end - 1 of row y into the same words of `out`; the others are left as
        // they were.
        void Compute(
            std::int32_t y, std::size_t first, std::size_t end, std::vector<Word>& out) const
        {
            const std::int32_t n = y + dy_;
            if (y < 0 || y >= mask_.Height() || n < 0 || n >= mask_.Height()) {
                std::fill(out.begin() + static_cast<std::ptrdiff_t>(first),
                    out.begin() + static_cast<std::ptrdiff_t>(end), 0);
                return;
            }
            const Word* b = mask_.Row(y);
            const Word* other = mask_.Row(n);
            // Branch-free over whole rows, so that the compiler can take several words at once;
            // the last word has no neighbour to its right.
            const std::size_t last = std::min(end, words_ - 1);
            for (std::size_t w = first; w < last; ++w)
                out[w] = b[w] & ~East(b[w], b[w + 1]) & ~other[w] & East(other[w], other[w + 1]);
            if (end == words_)
                out[words_ - 1] = b[words_ - 1] & ~East(b[words_ - 1], 0) & ~other[words_ - 1]
                    & East(other[words_ - 1], 0);
        }

    private:
        const InkMask& mask_;
        int dy_;
        std::size_t words_;
    };

    // The columns where the diagonals firstKey … endKey - 1 cross row y: [First, End).
    struct Window {
        std::int64_t First;
        std::int64_t End;
        std::size_t FirstWord() const { return static_cast<std::size_t>(First / 64); }
        std::size_t EndWord() const { return static_cast<std::size_t>((End + 63) / 64); }
        bool Empty() const { return First >= End; }
    };

    // Walks the rows in the direction of the chains and calls start(x, y) for the first link of
    // every chain and finish(x, y) for the last one (the same position for a chain of one link),
    // for the chains of the diagonals firstKey … endKey - 1 only. In each row only the words that
    // those diagonals cross are looked at; a row's window is the one of the row before it moved
    // by a column, so the links before and after each link of the window are in the windows of
    // the rows before and after, whose words are all computed whole.
    template <typename Start, typename Finish>
    void Sweep(const InkMask& mask, int dy, std::int32_t firstKey, std::int32_t endKey,
        Start&& start, Finish&& finish)
    {
        const std::int32_t h = mask.Height();
        const std::int64_t width = mask.Width();
        const std::size_t words = mask.WordsPerRow();
        // Falling diagonals have key x - y + h - 1, rising ones x + y.
        auto window = [&](std::int32_t y) {
            const std::int64_t shift = dy > 0 ? std::int64_t { y } - h + 1 : -std::int64_t { y };
            return Window { std::clamp<std::int64_t>(firstKey + shift, 0, width),
                std::clamp<std::int64_t>(endKey + shift, 0, width) };
        };
        LinkRows links(mask, dy);
        auto compute = [&](std::int32_t y, std::vector<Word>& out) {
            const Window at = window(y);
            if (!at.Empty())
                links.Compute(y, at.FirstWord(), at.EndWord(), out);
        };
        std::vector<Word> before(words, 0), here(words, 0), after(words, 0);
        std::int32_t y = dy > 0 ? 0 : h - 1;
        compute(y - dy, before);
        compute(y, here);
        for (; y >= 0 && y < h; y += dy) {
            compute(y + dy, after);
            const Window at = window(y);
            const std::size_t first = at.Empty() ? 0 : at.FirstWord();
            const std::size_t end = at.Empty() ? 0 : at.EndWord();
            for (std::size_t w = first; w < end; ++w) {
                // Only the window's two end words may hold columns of other diagonals.
                const Word inWindow = w == first || w + 1 == end
                    ? ColumnsInWord(w, at.First, at.End - 1)
                    : ~Word { 0 };
                const Word l = here[w] & inWindow;
                if (l == 0)
                    continue;
                // The link before this one on its diagonal sits one column to the left in the
                // row before; the link after it one column to the right in the row after.
                const Word prevLink = West(before[w], w > 0 ? before[w - 1] : 0);
                const Word nextLink = East(after[w], w + 1 < words ? after[w + 1] : 0);
                const auto column = static_cast<std::int32_t>(w * 64);
                for (Word s = l & ~prevLink; s; s &= s - 1)
                    start(column + std::countr_zero(s), y);
                for (Word e = l & ~nextLink; e; e &= e - 1)
                    finish(column + std::countr_zero(e), y);
            }
            before.swap(here);
            here.swap(after);
        }
    }

} // namespace

GroupedRuns DiagonalChains(const InkMask& mask, int dy)
{
    return DiagonalChains(mask, dy, 0, DiagonalCount(mask));
}

std::int32_t DiagonalCount(const InkMask& mask)
{
    // One diagonal per column plus one per row: a picture whose width and height add up past
    // the range of a diagonal's number cannot be traced.
    const std::int64_t diagonals = mask.Width() > 0 && mask.Height() > 0
        ? std::int64_t { mask.Width() } + mask.Height() - 1
        : 0;
    if (diagonals > std::numeric_limits<std::int32_t>::max())
        throw Error("the picture is too large to trace");
    return static_cast<std::int32_t>(diagonals);
}

GroupedRuns DiagonalChains(const InkMask& mask, int dy, std::int32_t firstKey, std::int32_t endKey)
{
    const std::int32_t h = mask.Height();
    auto key = [=](std::int32_t x, std::int32_t y) {
        return (dy > 0 ? x - y + h - 1 : x + y) - firstKey;
    };
    return GroupedRuns(endKey - firstKey, [&](auto&& start, auto&& finish) {
        Sweep(
            mask, dy, firstKey, endKey,
            [&](std::int32_t x, std::int32_t y) { start(key(x, y), y); },
            [&](std::int32_t x, std::int32_t y) { finish(key(x, y), y); });
    });
}

} // namespace rastrel
