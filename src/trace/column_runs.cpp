#include "trace/column_runs.h"

#include "common/bit_words.h"

#include <bit>

namespace rastrel {
namespace {

    // Calls start/finish for the runs of every column, sweeping the rows top to bottom.
    template <typename Start, typename Finish>
    void Sweep(const InkMask& mask, Start&& start, Finish&& finish)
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
        std::vector<Word> interiorAbove(words, 0); // interior bits of the row above
        for (std::int32_t y = 0; y < h; ++y) {
            const Word* above = row(y - 1);
            const Word* here = row(y);
            const Word* below = row(y + 1);
            for (std::size_t w = 0; w < words; ++w) {
                const Word b = here[w];
                if (b == 0) {
                    interiorAbove[w] = 0;
                    continue;
                }
                const Word interior = bothSides(y, w) & bothSides(y + 1, w) & below[w];
                const Word ends = b & (~below[w] | interior);
                const Word starts = b & (~above[w] | interiorAbove[w]);
                interiorAbove[w] = interior;
                const std::int32_t base = static_cast<std::int32_t>(w * 64);
                // A pixel that both starts and ends a run is a run of one pixel: dropped.
                for (Word s = starts & ~ends; s; s &= s - 1)
                    start(base + std::countr_zero(s), y);
                for (Word e = ends & ~starts; e; e &= e - 1)
                    finish(base + std::countr_zero(e), y);
            }
        }
    }

} // namespace

GroupedRuns ColumnRuns(const InkMask& mask)
{
    return GroupedRuns(
        mask.Width(), [&](auto&& start, auto&& finish) { Sweep(mask, start, finish); });
}

} // namespace rastrel
