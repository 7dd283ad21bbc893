#include "trace/column_runs.h"

#include "common/bit_words.h"

#include <algorithm>
#include <bit>

namespace rastrel {
namespace {

    // Calls start/finish for the runs of every column of words firstWord … endWord - 1,
    // sweeping the rows top to bottom.
    template <typename Start, typename Finish>
    void Sweep(const InkMask& mask, std::size_t firstWord, std::size_t endWord, Start&& start,
        Finish&& finish)
    {
        const std::int32_t h = mask.Height();
        const std::size_t words = mask.WordsPerRow();
        const std::vector<Word> none(words, 0);
        auto row = [&](std::int32_t y) { return y >= 0 && y < h ? mask.Row(y) : none.data(); };
        // Pixels whose left and right neighbours are both black, for row y.
        auto bothSides = [&](std::int32_t y, std::size_t w) {
            const Word* r = row(y);
            const Word left = West(r[w], w > 0 ? r[w - 1] : 0);
            const Word right = East(r[w], w + 1 < words ? r[w + 1] : 0);
            return left & right;
        };
        // Interior bits of the row above, for each word of the range.
        std::vector<Word> interiorAbove(endWord - firstWord, 0);
        const auto firstColumn = static_cast<std::int32_t>(firstWord * 64);
        for (std::int32_t y = 0; y < h; ++y) {
            const Word* above = row(y - 1);
            const Word* here = row(y);
            const Word* below = row(y + 1);
            for (std::size_t w = firstWord; w < endWord; ++w) {
                const Word b = here[w];
                Word& interiorUp = interiorAbove[w - firstWord];
                if (b == 0) {
                    interiorUp = 0;
                    continue;
                }
                const Word interior = bothSides(y, w) & bothSides(y + 1, w) & below[w];
                const Word ends = b & (~below[w] | interior);
                const Word starts = b & (~above[w] | interiorUp);
                interiorUp = interior;
                const std::int32_t base = static_cast<std::int32_t>(w * 64) - firstColumn;
                // A pixel that both starts and ends a run is a run of one pixel: dropped.
                for (Word s = starts & ~ends; s; s &= s - 1)
                    start(base + std::countr_zero(s), y);
                for (Word e = ends & ~starts; e; e &= e - 1)
                    finish(base + std::countr_zero(e), y);
            }
        }
    }

} // namespace

GroupedRuns ColumnRuns(const InkMask& mask) { return ColumnRuns(mask, 0, mask.WordsPerRow()); }

GroupedRuns ColumnRuns(const InkMask& mask, std::size_t firstWord, std::size_t endWord)
{
    const auto first = static_cast<std::int64_t>(firstWord) * 64;
    const auto end = std::min<std::int64_t>(static_cast<std::int64_t>(endWord) * 64, mask.Width());
    return GroupedRuns(static_cast<std::int32_t>(std::max<std::int64_t>(end - first, 0)),
        [&](auto&& start, auto&& finish) { Sweep(mask, firstWord, endWord, start, finish); });
}

} // namespace rastrel
