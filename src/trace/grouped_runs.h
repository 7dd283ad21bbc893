// Runs found by sweeping the ink mask row by row, regrouped by the line they lie on (a column or
// a diagonal), so that they can be replayed line by line in the order a walk along each line
// would meet them. One sweep of the mask keeps the runs in the order it finds them and counts
// those of every line; they are then put in their places from that list, which is far smaller
// than the mask: the mask, the costliest thing to read, is read once. No sort.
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
    // every run, in the order the runs of one line are to be replayed.
    template <typename Sweep> GroupedRuns(std::int32_t lines, Sweep&& sweep)
    {
        struct Found {
            std::int32_t Line;
            Run Where;
        };
        // In pieces of a fixed size, so that the list never moves and never asks for one block
        // of its whole size.
        constexpr std::size_t Piece = 1024;
        std::vector<std::vector<Found>> found;
        std::uint64_t total64 = 0;
        std::vector<std::uint32_t> count(static_cast<std::size_t>(lines), 0);
        std::vector<std::int32_t> open(count.size(), 0);
        sweep([&](std::int32_t line, std::int32_t row) { open[line] = row; },
            [&](std::int32_t line, std::int32_t row) {
                if (found.empty() || found.back().size() == Piece) {
                    found.emplace_back();
                    found.back().reserve(Piece);
                }
                found.back().push_back({ line, Run { open[line], row } });
                ++count[line];
                ++total64;
            });
        if (total64 > std::numeric_limits<std::uint32_t>::max())
            throw Error("the picture has too many segments to trace");
        first_.assign(count.size() + 1, 0);
        std::uint32_t total = 0;
        for (std::size_t k = 0; k < count.size(); ++k) {
            first_[k] = total;
            total += count[k];
        }
        first_.back() = total;
        runs_.resize(total);
        std::vector<std::uint32_t>& next = count;
        next.assign(first_.begin(), first_.end() - 1);
        for (const auto& piece : found)
            for (const Found& f : piece)
                runs_[next[f.Line]++] = f.Where;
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
