#include "trace/trace_tables.h"

#include "common/work_pool.h"
#include "trace/column_runs.h"
#include "trace/diagonal_chains.h"
#include "trace/straight_runs.h"

#include <algorithm>
#include <functional>

namespace rastrel {

BandedRuns::BandedRuns(std::vector<std::int32_t> firstLines, std::vector<GroupedRuns> bands)
    : firstLines_(std::move(firstLines))
    , bands_(std::move(bands))
{
}

std::size_t BandedRuns::BandOf(std::int32_t line) const
{
    return static_cast<std::size_t>(
        std::upper_bound(firstLines_.begin(), firstLines_.end(), line) - firstLines_.begin() - 1);
}

const Run* BandedRuns::begin(std::int32_t line) const
{
    const std::size_t band = BandOf(line);
    return bands_[band].begin(line - firstLines_[band]);
}

const Run* BandedRuns::end(std::int32_t line) const
{
    const std::size_t band = BandOf(line);
    return bands_[band].end(line - firstLines_[band]);
}

namespace {

    // The first line of each of `bands` bands of `lines` lines, the cuts made where the running
    // sum of weight(line) crosses each equal share; every band holds at least one line.
    template <class Weight>
    std::vector<std::int32_t> Cuts(std::int32_t lines, std::size_t bands, Weight&& weight)
    {
        std::int64_t total = 0;
        for (std::int32_t line = 0; line < lines; ++line)
            total += weight(line);
        std::vector<std::int32_t> firsts { 0 };
        std::int64_t sum = 0;
        for (std::int32_t line = 0; line < lines && firsts.size() < bands; ++line) {
            sum += weight(line);
            const auto share = static_cast<std::int64_t>(firsts.size());
            if (sum * static_cast<std::int64_t>(bands) >= share * total && line + 1 < lines)
                firsts.push_back(line + 1);
        }
        return firsts;
    }

    // One table's bands: where they start, and the computation of band i.
    struct TablePlan {
        std::vector<std::int32_t> Firsts;
        std::int32_t Lines = 0;
        std::function<GroupedRuns(std::int32_t first, std::int32_t end)> Make;
        std::vector<GroupedRuns> Bands;

        std::int32_t EndOf(std::size_t band) const
        {
            return band + 1 < Firsts.size() ? Firsts[band + 1] : Lines;
        }
    };

} // namespace

TraceTables MakeTraceTables(const InkMask& mask, WorkPool* pool)
{
    const std::int32_t w = mask.Width();
    const std::int32_t h = mask.Height();
    const std::int32_t diagonals = DiagonalCount(mask);
    const auto words = static_cast<std::int32_t>(mask.WordsPerRow());
    // A few bands a thread, so that threads that finish early take more; one of each on one thread.
    const unsigned threads = pool != nullptr ? pool->Threads() : 1;
    const std::size_t bands = threads == 1 ? 1 : 3 * std::size_t { threads };
    // The cells of a diagonal, the work its chains cost.
    const auto diagonalLength = [&](std::int32_t d) {
        return std::min({ std::int64_t { d } + 1, std::int64_t { w }, std::int64_t { h },
            std::int64_t { diagonals } - d });
    };
    const auto one = [](std::int32_t) { return std::int64_t { 1 }; };

    TablePlan plans[4];
    TablePlan& falling = plans[0];
    TablePlan& rising = plans[1];
    TablePlan& columns = plans[2];
    TablePlan& rows = plans[3];
    falling = { Cuts(diagonals, bands, diagonalLength), diagonals,
        [&](std::int32_t first, std::int32_t end) { return DiagonalChains(mask, +1, first, end); },
        {} };
    rising = { Cuts(diagonals, bands, diagonalLength), diagonals,
        [&](std::int32_t first, std::int32_t end) { return DiagonalChains(mask, -1, first, end); },
        {} };
    // The columns go in bands of whole words.
    columns = { Cuts(words, bands, one), words,
        [&](std::int32_t first, std::int32_t end) {
            return ColumnRuns(mask, static_cast<std::size_t>(first), static_cast<std::size_t>(end));
        },
        {} };
    rows = { Cuts(h, bands, one), h,
        [&](std::int32_t first, std::int32_t end) { return RowRuns(mask, first, end); }, {} };

    // The costliest tables first, so that the cheap bands fill the threads' last gaps.
    struct Piece {
        TablePlan* Plan;
        std::size_t Band;
    };
    std::vector<Piece> pieces;
    for (TablePlan& plan : plans) {
        plan.Bands.resize(plan.Firsts.size());
        for (std::size_t band = 0; band < plan.Firsts.size(); ++band)
            pieces.push_back({ &plan, band });
    }
    const auto run = [&](std::size_t i) {
        const Piece& piece = pieces[i];
        TablePlan& plan = *piece.Plan;
        plan.Bands[piece.Band] = plan.Make(plan.Firsts[piece.Band], plan.EndOf(piece.Band));
    };
    if (pool != nullptr)
        pool->ForEach(pieces.size(), run);
    else
        for (std::size_t i = 0; i < pieces.size(); ++i)
            run(i);

    // The column bands count words; their lines are columns.
    for (std::int32_t& first : columns.Firsts)
        first *= 64;
    const auto table
        = [](TablePlan& plan) { return BandedRuns(std::move(plan.Firsts), std::move(plan.Bands)); };
    return { table(rows), table(columns), table(falling), table(rising) };
}

} // namespace rastrel
