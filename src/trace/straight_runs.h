// The run rule of the row pass, computed a whole row at a time on the ink mask: a run of black
// pixels ends where the next pixel is not black or where the pixel and its next one have black
// side neighbours on both sides (inside a black area). The column pass is the same rule on the
// transposed mask. Positions are columns of the mask row; segments of one pixel are not reported.
#pragma once

#include "common/bit_words.h"
#include "raster/ink_mask.h"
#include "trace/grouped_runs.h"

#include <bit>
#include <cstdint>

namespace rastrel {

// Calls emit(s, e) for every run from s to e (s < e) of mask row `line`, left to right.
template <typename Emit>
bool ForEachStraightRun(const InkMask& mask, std::int32_t line, Emit&& emit)
{
    const std::size_t words = mask.WordsPerRow();
    const Word* cur = mask.Row(line);
    const Word* up = line > 0 ? mask.Row(line - 1) : nullptr;
    const Word* down = line + 1 < mask.Height() ? mask.Row(line + 1) : nullptr;
    auto sides
        = [&](std::size_t w) -> Word { return w < words && up && down ? up[w] & down[w] : 0; };

    Word prevB = 0; // word w - 1 of the row, for the pixel before each position
    Word prevInterior = 0; // interior bits of word w - 1
    Word sidesHere = sides(0);
    std::int32_t start = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const Word b = cur[w];
        const Word nextWordB = w + 1 < words ? cur[w + 1] : 0;
        const Word sidesNext = sides(w + 1);
        if (b == 0 && prevB == 0) {
            // No ink here and no run can carry over; interior bits of this word are all 0.
            prevInterior = 0;
            prevB = 0;
            sidesHere = sidesNext;
            continue;
        }
        const Word bNext = East(b, nextWordB); // pixel x + 1 black
        const Word sidesAfter = East(sidesHere, sidesNext);
        const Word interior = sidesHere & sidesAfter & bNext;
        const Word bPrev = West(b, prevB); // pixel x - 1 black
        const Word interiorPrev = West(interior, prevInterior);
        const Word ends = b & (~bNext | interior);
        const Word starts = b & (~bPrev | interiorPrev);
        // A position that both starts and ends a run is a run of one pixel: nothing to report.
        Word marks = starts ^ ends;
        while (marks) {
            const int bit = std::countr_zero(marks);
            const std::int32_t x = static_cast<std::int32_t>(w * 64) + bit;
            if (starts >> bit & 1)
                start = x;
            else if (!emit(start, x))
                return false;
            marks &= marks - 1;
        }
        prevB = b;
        prevInterior = interior;
        sidesHere = sidesNext;
    }
    return true;
}

// The runs of rows firstRow … endRow - 1, grouped by row (line 0 is row firstRow); Run::First and
// Run::Last are the columns of the two ends.
inline GroupedRuns RowRuns(const InkMask& mask, std::int32_t firstRow, std::int32_t endRow)
{
    return GroupedRuns(endRow - firstRow, [&](auto&& start, auto&& finish) {
        for (std::int32_t y = firstRow; y < endRow; ++y)
            ForEachStraightRun(mask, y, [&](std::int32_t s, std::int32_t e) {
                start(y - firstRow, s);
                finish(y - firstRow, e);
                return true;
            });
    });
}

} // namespace rastrel
