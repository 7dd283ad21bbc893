// Runs found by sweeping the ink mask row by row, regrouped by the line they lie on (a column or
// a diagonal), so that they can be replayed line by line in the order a walk along each line
// would meet them. Two sweeps: the first counts the runs of every line, the second puts each run
// in its place; no sort and no second copy.
#pragma once

#include "common/error.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace rastrel {

struct Run {
    std::int32_t First; // mask row where the run starts
    std::int32_t Last; // mask row where it ends (for a chain: the row of its last link)
};

class GroupedRuns {
public:
    GroupedRuns() = default; // no lines

    // `sweep(onStart, onFinish)` must call onStart(line, row) and later onFinish(line, row) for
    // every run, in the order the runs of one line are to be replayed, and do the same each time.
    template <typename Sweep> GroupedRuns(std::int32_t lines, Sweep&& sweep)
    {
        first_.assign(static_cast<std::size_t>(lines) + 1, 0);
        std::vector<std::uint32_t> count(static_cast<std::size_t>(lines), 0);
        sweep([](std::int32_t, std::int32_t) {},
            [&](std::int32_t line, std::int32_t) { ++count[line]; });
        std::uint64_t total = 0;
        for (std::size_t k = 0; k < count.size(); ++k) {
            first_[k] = static_cast<std::uint32_t>(total);
            total += count[k];
            if (total > std::numeric_limits<std::uint32_t>::max())
                throw Error("the picture has too many segments to trace");
        }
        first_.back() = static_cast<std::uint32_t>(total);
        runs_.resize(total);
        std::vector<std::int32_t> open(count.size(), 0);
        std::vector<std::uint32_t>& next = count;
        next.assign(first_.begin(), first_.end() - 1);
        sweep([&](std::int32_t line, std::int32_t row) { open[line] = row; },
            [&](std::int32_t line, std::int32_t row) {
                runs_[next[line]++] = Run { open[line], row };
            });
    }

    std::int32_t Lines() const
    {
        return first_.empty() ? 0 : static_cast<std::int32_t>(first_.size() - 1);
    }
    const Run* begin(std::int32_t line) const { return runs_.data() + first_[line]; }
    const Run* end(std::int32_t line) const { return runs_.data() + first_[line + 1]; }
    std::size_t Count() const { return runs_.size(); }

private:
    std::vector<std::uint32_t> first_;
    std::vector<Run> runs_;
};

} // namespace rastrel
