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

        void Compute(std::int32_t y, std::vector<Word>& out) const
        {
            out.resize(words_);
            const std::int32_t n = y + dy_;
            if (words_ == 0 || y < 0 || y >= mask_.Height() || n < 0 || n >= mask_.Height()) {
                std::fill(out.begin(), out.end(), 0);
                return;
            }
            const Word* b = mask_.Row(y);
            const Word* other = mask_.Row(n);
            // Branch-free over whole rows, so that the compiler can take several words at once;
            // the last word has no neighbour to its right.
            const std::size_t last = words_ - 1;
            for (std::size_t w = 0; w < last; ++w)
                out[w] = b[w] & ~East(b[w], b[w + 1]) & ~other[w] & East(other[w], other[w + 1]);
            out[last] = b[last] & ~East(b[last], 0) & ~other[last] & East(other[last], 0);
        }

    private:
        const InkMask& mask_;
        int dy_;
        std::size_t words_;
    };

    // Walks the rows in the direction of the chains and calls start(x, y) for the first link of
    // every chain and finish(x, y) for the last one (the same position for a chain of one link).
    template <typename Start, typename Finish>
    void Sweep(const InkMask& mask, int dy, Start&& start, Finish&& finish)
    {
        const std::int32_t h = mask.Height();
        const std::size_t words = mask.WordsPerRow();
        LinkRows links(mask, dy);
        std::vector<Word> before, here, after;
        std::int32_t y = dy > 0 ? 0 : h - 1;
        links.Compute(y - dy, before);
        links.Compute(y, here);
        for (; y >= 0 && y < h; y += dy) {
            links.Compute(y + dy, after);
            for (std::size_t w = 0; w < words; ++w) {
                const Word l = here[w];
                if (l == 0)
                    continue;
                // The link before this one on its diagonal sits one column to the left in the
                // row before; the link after it one column to the right in the row after.
                const Word prevLink = West(before[w], w > 0 ? before[w - 1] : 0);
                const Word nextLink = East(after[w], w + 1 < words ? after[w + 1] : 0);
                const std::int32_t base = static_cast<std::int32_t>(w * 64);
                for (Word s = l & ~prevLink; s; s &= s - 1)
                    start(base + std::countr_zero(s), y);
                for (Word e = l & ~nextLink; e; e &= e - 1)
                    finish(base + std::countr_zero(e), y);
            }
            before.swap(here);
            here.swap(after);
        }
    }

} // namespace

GroupedRuns DiagonalChains(const InkMask& mask, int dy)
{
    const std::int32_t h = mask.Height();
    // One diagonal per column plus one per row: a picture whose width and height add up past
    // the range of a diagonal's number cannot be traced.
    const std::int64_t diagonals
        = mask.Width() > 0 && h > 0 ? std::int64_t { mask.Width() } + h - 1 : 0;
    if (diagonals > std::numeric_limits<std::int32_t>::max())
        throw Error("the picture is too large to trace");
    const auto lines = static_cast<std::int32_t>(diagonals);
    auto key = [=](std::int32_t x, std::int32_t y) { return dy > 0 ? x - y + h - 1 : x + y; };
    return GroupedRuns(lines, [&](auto&& start, auto&& finish) {
        Sweep(
            mask, dy, [&](std::int32_t x, std::int32_t y) { start(key(x, y), y); },
            [&](std::int32_t x, std::int32_t y) { finish(key(x, y), y); });
    });
}

} // namespace rastrel
