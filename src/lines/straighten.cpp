#include "lines/straighten.h"

#include "common/work_pool.h"
#include "lines/line_chains.h"
#include "lines/skew.h"
#include "lines/steady_math.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace rastrel {
namespace {

    // Snapped ends are put on a grid of 1/256 pixel, on which a float holds every coordinate of
    // a picture up to 65536 pixels exactly, so a snapped 45-degree line has equal steps in x and y.
    double OnGrid(double v) { return std::round(v * 256) / 256; }

    // Merges the list; `merged` marks every record that is a merged line, and keeps the marks
    // of a merge before when it holds one for every record. Votes are collected when asked for.
    // The chains are gathered apart and put in the list's place only once the last has come, so
    // that std::bad_alloc, thrown by the index or by a chain's working lists half way, leaves
    // the list and the marks as they were.
    void MergeList(SegmentList& list, float tolerance, std::vector<bool>& merged, SkewVotes* votes,
        WorkPool* pool)
    {
        std::span<Segment> records = list.EditSegments();
        LineChains chains(records, tolerance, 0, pool);
        std::vector<Segment> lines;
        lines.reserve(records.size());
        std::vector<bool> marks;
        marks.reserve(records.size());
        const bool marked = merged.size() == records.size();
        chains.VisitChains([&](const Chain& chain) {
            if (votes)
                votes->Add(chain);
            marks.push_back(
                (marked && merged[static_cast<std::size_t>(chain.First)]) || chain.Pieces > 1);
            lines.push_back(chain.Line);
        });
        std::copy(lines.begin(), lines.end(), records.begin());
        list.KeepSegments(static_cast<std::int32_t>(lines.size()));
        merged = std::move(marks);
    }

    // Snaps every merged line, in stretches of the list on the pool.
    void SnapMerged(std::span<Segment> records, const std::vector<bool>& merged, WorkPool* pool)
    {
        constexpr std::size_t Stretch = 16384;
        const std::size_t n = std::min(records.size(), merged.size());
        const auto snap = [&](std::size_t stretch) {
            for (std::size_t i = stretch * Stretch; i < std::min(n, (stretch + 1) * Stretch); ++i)
                if (merged[i])
                    records[i] = Snapped(records[i]);
        };
        const std::size_t stretches = (n + Stretch - 1) / Stretch;
        if (pool)
            pool->ForEach(stretches, snap);
        else
            for (std::size_t stretch = 0; stretch < stretches; ++stretch)
                snap(stretch);
    }

    void EncloseSegments(SegmentList& list)
    {
        float minX = list.MinX(), minY = list.MinY(), maxX = list.MaxX(), maxY = list.MaxY();
        for (const Segment& s : list.Segments()) {
            minX = std::min({ minX, s.x1, s.x2 });
            minY = std::min({ minY, s.y1, s.y2 });
            maxX = std::max({ maxX, s.x1, s.x2 });
            maxY = std::max({ maxY, s.y1, s.y2 });
        }
        list.SetExtents(minX, minY, maxX, maxY);
    }

} // namespace

Segment Snapped(const Segment& s)
{
    const double dx = double { s.x2 } - s.x1, dy = double { s.y2 } - s.y1;
    const double length = steady::Hypot(dx, dy);
    if (length == 0)
        return s;
    const double angle = steady::Atan2(dy, dx) * 180 / std::numbers::pi;
    const double nearest = std::round(angle / 45) * 45;
    if (std::abs(angle - nearest) > SnapDegrees)
        return s;
    // The unit steps of the eight directions, exactly: -1, 0 or 1 in x and in y.
    const double radians = nearest * std::numbers::pi / 180;
    const double ux = std::round(steady::Cos(radians)), uy = std::round(steady::Sin(radians));
    const double half = OnGrid(ux != 0 && uy != 0 ? length / 2 / std::numbers::sqrt2 : length / 2);
    const double mx = OnGrid((double { s.x1 } + s.x2) / 2);
    const double my = OnGrid((double { s.y1 } + s.y2) / 2);
    return { static_cast<float>(mx - ux * half), static_cast<float>(my - uy * half),
        static_cast<float>(mx + ux * half), static_cast<float>(my + uy * half) };
}

bool MergeLines(SegmentList& list, float tolerance, WorkPool* pool)
{
    std::vector<bool> merged;
    try {
        MergeList(list, tolerance, merged, nullptr, pool);
    } catch (const std::bad_alloc&) {
        return false;
    }
    SnapMerged(list.EditSegments(), merged, pool);
    return true;
}

StraightenReport Straighten(SegmentList& list, const StraightenChoice& choice, WorkPool* pool)
{
    StraightenReport report;
    if (!choice.MergeLines && !choice.Deskew)
        return report;
    // The turn is about the middle of the traced picture, whatever the steps do to the extents.
    const double cx = (double { list.MinX() } + list.MaxX()) / 2;
    const double cy = (double { list.MinY() } + list.MaxY()) / 2;
    std::vector<bool> merged;
    std::optional<double> skew;
    try {
        if (choice.MergeLines) {
            SkewVotes votes;
            MergeList(list, choice.Tolerance, merged, choice.Deskew ? &votes : nullptr, pool);
            skew = votes.Estimate();
        } else {
            skew = EstimateSkew(list.Segments(), DefaultMergeTolerance, pool);
        }
    } catch (const std::bad_alloc&) {
        report.Skew = choice.Deskew ? SkewOutcome::NoMemory : SkewOutcome::NotAsked;
        report.NoMemoryToMerge = choice.MergeLines;
        return report;
    }
    std::span<Segment> records = list.EditSegments();
    if (choice.Deskew) {
        if (!skew) {
            report.Skew = SkewOutcome::TooLittleInk;
        } else {
            report.Degrees = *skew;
            report.Skew = std::abs(*skew) < LeastSkewDegrees ? SkewOutcome::TooSmall
                                                             : SkewOutcome::Corrected;
            if (report.Skew == SkewOutcome::Corrected)
                TurnSegments(records, -*skew, cx, cy);
        }
    }
    // Turned straight, the pieces a staircase left beside its merged line (the risers and
    // corner bits) may now continue it: a second merge takes them. Its index is smaller than the
    // first one, which has been given back.
    if (choice.MergeLines && report.Skew == SkewOutcome::Corrected) {
        try {
            MergeList(list, choice.Tolerance, merged, nullptr, pool);
        } catch (const std::bad_alloc&) {
        }
        records = list.EditSegments();
    }
    SnapMerged(records, merged, pool);
    EncloseSegments(list);
    return report;
}

} // namespace rastrel
