#include "trace/scan_line.h"

#include "common/error.h"
#include "common/extended.h"
#include "common/host.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"
#include "trace/segment_list.h"
#include "trace/trace_tables.h"

#include <array>
#include <new>
#include <utility>

namespace rastrel {
namespace {

    // The passes are computed on the ink mask, whole rows at a time; this replays what the
    // line-by-line walk does at the start of each line, in the same order, so that progress
    // steps, turns, cancel points and the order of the list come out as a walk would give them.
    class Replay {
    public:
        Replay(
            std::int32_t width, std::int32_t height, int passCount, SegmentList& list, Host& host)
            : list_(list)
            , host_(host)
        {
            const Extended lines = Extended { 3 } * width + Extended { 3 } * height;
            const Extended span = passCount != 0 ? 10 : 20;
            accumulator_ = passCount != 0 ? 10.0f : 0.0f;
            increment_ = static_cast<float>(span / lines);
        }

        // The start of a line: a progress step and a turn. False when the scan must stop.
        bool StartLine()
        {
            accumulator_ += increment_;
            host_.Progress1(static_cast<int>(accumulator_));
            host_.ProcessMessages();
            return !host_.Cancelled;
        }

        // Appends a segment given by columns and top-down rows. False when the scan must stop.
        bool Append(std::int32_t x1, std::int32_t row1, std::int32_t x2, std::int32_t row2)
        {
            if (!list_.AppendSegment(static_cast<float>(x1), static_cast<float>(row1),
                    static_cast<float>(x2), static_cast<float>(row2)))
                throw std::bad_alloc();
            return !host_.Cancelled;
        }

        WorkPool* Pool() const { return host_.Pool; }

    private:
        SegmentList& list_;
        Host& host_;
        float accumulator_;
        float increment_;
    };

    // The runs of `line` appended in order, each with its two ends (column, row) as `ends` gives
    // them.
    template <class Ends>
    bool AppendRuns(const BandedRuns& runs, std::int32_t line, Replay& replay, Ends&& ends)
    {
        for (const Run* r = runs.begin(line); r != runs.end(line); ++r) {
            const auto [x1, row1, x2, row2] = ends(*r);
            if (!replay.Append(x1, row1, x2, row2))
                return false;
        }
        return true;
    }

    bool RowPass(const InkMask& mask, const TraceTables& tables, Replay& replay)
    {
        for (std::int32_t y = 0; y < mask.Height(); ++y)
            if (!replay.StartLine() || !AppendRuns(tables.Rows, y, replay, [&](const Run& r) {
                    return std::array { r.First, y, r.Last, y };
                }))
                return false;
        return true;
    }

    bool ColumnPass(const InkMask& mask, const TraceTables& tables, Replay& replay)
    {
        for (std::int32_t x = 0; x < mask.Width(); ++x)
            if (!replay.StartLine() || !AppendRuns(tables.Columns, x, replay, [&](const Run& r) {
                    return std::array { x, r.First, x, r.Last };
                }))
                return false;
        return true;
    }

    // One diagonal walk: its line start, then its chains in the order the walk meets them.
    bool Walk(const BandedRuns& chains, std::int32_t key, std::int32_t columnOfRow0, int dy,
        Replay& replay)
    {
        return replay.StartLine() && AppendRuns(chains, key, replay, [&](const Run& c) {
            // On a falling diagonal x - y is fixed, on a rising one x + y.
            const std::int32_t x = columnOfRow0 + dy * c.First;
            const std::int32_t links = (c.Last - c.First) * dy + 1;
            return std::array { x, c.First, x + links, c.First + dy * links };
        });
    }

    bool DiagonalPasses(const InkMask& mask, const TraceTables& tables, Replay& replay)
    {
        const std::int32_t w = mask.Width();
        const std::int32_t h = mask.Height();
        for (std::int32_t c = 0; c < w; ++c) // A: falling, from (c, 0)
            if (!Walk(tables.Falling, c + h - 1, c, +1, replay))
                return false;
        for (std::int32_t c = 0; c < w; ++c) // B: rising, from (c, H - 1)
            if (!Walk(tables.Rising, c + h - 1, c + h - 1, -1, replay))
                return false;
        for (std::int32_t r = 0; r < h; ++r) // C: falling, from (0, r)
            if (!Walk(tables.Falling, h - 1 - r, -r, +1, replay))
                return false;
        for (std::int32_t r = 0; r < h; ++r) // D: rising, from (0, r)
            if (!Walk(tables.Rising, r, r, -1, replay))
                return false;
        return true;
    }

    // False when the scan stopped at a cancel point. The runs of every pass are computed first,
    // on the host's pool; the replay then walks them on the calling thread, which alone calls
    // the host and appends.
    bool Passes(const InkMask& mask, Replay& replay)
    {
        const TraceTables tables = MakeTraceTables(mask, replay.Pool());
        return RowPass(mask, tables, replay) && ColumnPass(mask, tables, replay)
            && DiagonalPasses(mask, tables, replay);
    }

    bool Passes(std::unique_ptr<RasterImage> workDIB, Replay& replay)
    {
        if (workDIB->GetCompression() != Compression::None) {
            // The walk's first pixel read is what fails on an encoded picture.
            static_cast<void>(replay.StartLine());
            workDIB->GetPixels(0, 0);
            throw Error("the picture is still run-length encoded and cannot be read");
        }
        InkMask mask = InkMask::FromRaster(*workDIB);
        workDIB.reset();
        return Passes(mask, replay);
    }

    // The trace of a picture of the given size, whose passes `passes` runs.
    template <class Picture>
    ConversionResult Trace(std::int32_t width, std::int32_t height, Picture&& picture,
        int passCount, SegmentList& list, Host& host)
    {
        list.StartTrace(width, height);
        if (width > 0 && height > 0) {
            try {
                Replay replay(width, height, passCount, list, host);
                if (!Passes(std::forward<Picture>(picture), replay))
                    return ConversionResult::Cancelled;
            } catch (const std::bad_alloc&) {
                // The list that could not grow has given up its storage already; a failure of the
                // scan's own tables ends the trace the same way.
                list.Release();
                host.Cancelled = true;
                host.ShowMessage(MemoryFailureText);
                return ConversionResult::Cancelled;
            }
        }
        host.Progress1(20);
        host.ProcessMessages();
        return ConversionResult::Completed;
    }

} // namespace

ConversionResult ScanLine(
    std::unique_ptr<RasterImage> workDIB, int passCount, SegmentList& list, Host& host)
{
    const std::int32_t width = workDIB->Width();
    const std::int32_t height = workDIB->Height();
    return Trace(width, height, std::move(workDIB), passCount, list, host);
}

ConversionResult ScanLine(InkMask workDIB, int passCount, SegmentList& list, Host& host)
{
    const std::int32_t width = workDIB.Width();
    const std::int32_t height = workDIB.Height();
    // The mask is released when the trace ends, as the picture is.
    const InkMask mask = std::move(workDIB);
    return Trace(width, height, mask, passCount, list, host);
}

} // namespace rastrel
