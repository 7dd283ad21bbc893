// The generated A4 sheet turned by known angles, traced, and measured: the skew estimate on the
// sheet turned in code (nearest pixel, on a canvas with room for the corners), and the counts of
// the merged lists and the long lines found again once the skew is taken out on the sheet turned
// by ImageMagick, as a scan would be.
#include "app/drawing.h"
#include "common/work_pool.h"
#include "lines/skew.h"
#include "lines/straighten.h"
#include "raster/ink_mask.h"
#include "support/recording_host.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "synthetic_drawing.h"
#include "trace/scan_line.h"
#include "trace/segment_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace rastrel::test {
namespace {

    constexpr const char* ImageMagick = "/usr/bin/convert";

    // Room on every side, so that a turn by 3 degrees keeps every corner of the sheet.
    constexpr std::int32_t Margin = 120;

    const bench::BitCanvas& Sheet()
    {
        static const bench::BitCanvas sheet = bench::DrawSheet(bench::SheetByName("A4"));
        return sheet;
    }

    bool IsInk(const bench::BitCanvas& c, std::int32_t x, std::int32_t row)
    {
        return x >= 0 && row >= 0 && x < c.Width() && row < c.Height()
            && (c.Row(row)[x >> 3] & (0x80 >> (x & 7))) != 0;
    }

    // The sheet on a canvas 2 * Margin larger, turned counter-clockwise (as seen) by `degrees`
    // about the canvas's middle, then traced.
    SegmentList Traced(double degrees)
    {
        const bench::BitCanvas& sheet = Sheet();
        const std::int32_t w = sheet.Width() + 2 * Margin, h = sheet.Height() + 2 * Margin;
        const double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
        const double cx = w / 2.0, cy = h / 2.0;
        InkMask ink(w, h);
        for (std::int32_t row = 0; row < h; ++row) {
            std::uint64_t* words = ink.Row(row);
            const double dy = (h - row) - cy;
            for (std::int32_t x = 0; x < w; ++x) {
                const double dx = x - cx;
                // Where this pixel was before the turn, in the list's frame (y up), then on
                // the sheet.
                const double sx = cx + dx * c + dy * s, sy = cy - dx * s + dy * c;
                const auto column = static_cast<std::int32_t>(std::lround(sx)) - Margin;
                const auto sheetRow
                    = sheet.Height() - (static_cast<std::int32_t>(std::lround(sy)) - Margin);
                if (IsInk(sheet, column, sheetRow))
                    words[x >> 6] |= std::uint64_t { 1 } << (x & 63);
            }
        }
        SegmentList list;
        RecordingHost host;
        EXPECT_TRUE(list.ResetSegments());
        EXPECT_EQ(ScanLine(std::move(ink), 0, list, host), ConversionResult::Completed);
        return list;
    }

    TEST(SkewedSheets, TheEstimateIsWithinTwoHundredthsOfADegree)
    {
        for (const double degrees : { 0.1, -0.1, 0.3, -0.3, 1.0, -1.0, 3.0, -3.0 }) {
            const SegmentList list = Traced(degrees);
            const auto skew = EstimateSkew(list.Segments(), DefaultMergeTolerance);
            ASSERT_TRUE(skew) << degrees;
            EXPECT_NEAR(*skew, degrees, 0.02) << degrees;
        }
        const SegmentList straight = Traced(0);
        const auto none = EstimateSkew(straight.Segments(), DefaultMergeTolerance);
        ASSERT_TRUE(none);
        EXPECT_NEAR(*none, 0, 0.02);
    }

    bool SameSegments(const SegmentList& a, const SegmentList& b)
    {
        return a.SegmentCount() == b.SegmentCount()
            && std::equal(a.Segments().begin(), a.Segments().end(), b.Segments().begin(),
                [](const Segment& s, const Segment& t) {
                    return std::memcmp(&s, &t, sizeof s) == 0;
                });
    }

    // Grown on a pool, the chains are those of one thread: the same lists, bit for bit, with
    // several rounds of chains grown ahead on sheets of rows, staircases and risers.
    TEST(SkewedSheets, ThePoolMergesAsOneThreadDoes)
    {
        for (const double degrees : { 0.0, 0.5, -1.0, 3.0 }) {
            const SegmentList traced = Traced(degrees);
            ASSERT_GT(traced.SegmentCount(), 10000);
            for (const StraightenChoice choice :
                { StraightenChoice { true, 1.0f, false }, StraightenChoice { true, 1.0f, true },
                    StraightenChoice { true, 2.5f, true } }) {
                SegmentList alone = traced;
                const StraightenReport expected = Straighten(alone, choice);
                for (const unsigned threads : { 2u, 3u, 7u, 16u }) {
                    WorkPool pool(threads);
                    SegmentList list = traced;
                    const StraightenReport report = Straighten(list, choice, &pool);
                    EXPECT_TRUE(SameSegments(list, alone))
                        << degrees << " degrees, " << threads << " threads, tolerance "
                        << choice.Tolerance << (choice.Deskew ? ", deskewed" : "");
                    EXPECT_EQ(report.Degrees, expected.Degrees);
                    EXPECT_EQ(list.MinX(), alone.MinX());
                    EXPECT_EQ(list.MaxY(), alone.MaxY());
                }
            }
        }
    }

    // How far the point is from the segment.
    double Distance(double px, double py, const Segment& t)
    {
        const double dx = double { t.x2 } - t.x1, dy = double { t.y2 } - t.y1;
        const double length2 = dx * dx + dy * dy;
        const double u = length2 > 0
            ? std::clamp(((px - t.x1) * dx + (py - t.y1) * dy) / length2, 0.0, 1.0)
            : 0.0;
        return std::hypot(px - (t.x1 + u * dx), py - (t.y1 + u * dy));
    }

    double Length(const Segment& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }

    // The share of the straight sheet's lines longer than 200 pixels that one segment of `list`
    // passes within 2 pixels of at both ends, once moved by the offset the larger canvas gives
    // (taken to the nearest half pixel that fits best). The merge also joins pieces the straight
    // trace keeps apart, so a line found may be longer than the straight one.
    double ShareFoundAgain(
        const SegmentList& straight, const SegmentList& list, double dx, double dy)
    {
        std::vector<Segment> candidates;
        for (const Segment& t : list.Segments())
            if (Length(t) > 150)
                candidates.push_back(t);
        double best = 0;
        for (const double ex : { -0.5, 0.0, 0.5 }) {
            for (const double ey : { -0.5, 0.0, 0.5 }) {
                int longLines = 0, found = 0;
                for (const Segment& s : straight.Segments()) {
                    if (Length(s) <= 200)
                        continue;
                    ++longLines;
                    const double x1 = s.x1 + dx + ex, y1 = s.y1 + dy + ey;
                    const double x2 = s.x2 + dx + ex, y2 = s.y2 + dy + ey;
                    for (const Segment& t : candidates) {
                        if (Distance(x1, y1, t) <= 2 && Distance(x2, y2, t) <= 2) {
                            ++found;
                            break;
                        }
                    }
                }
                EXPECT_GT(longLines, 100);
                best = std::max(best, double(found) / longLines);
            }
        }
        return best;
    }

    std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
    {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16
            | std::uint32_t { bytes[at + 3] } << 24);
    }

    struct TurnedFile {
        SegmentList List;
        double Dx = 0, Dy = 0; // where the straight sheet's origin lies on the turned canvas
    };

    // The sheet as a 1-bit bitmap, turned clockwise (as seen) by `degrees` with ImageMagick on a
    // canvas that grows to hold the corners and made black and white again, as the scans of the
    // issue were made; then converted with the choices given.
    TurnedFile ConvertTurned(const TempFolder& folder, double degrees, bool merge, bool deskew)
    {
        const std::string degreesText = std::to_string(degrees);
        const auto straight = folder / "straight.bmp";
        const auto turned = folder / ("turned" + degreesText + ".bmp");
        if (!std::filesystem::exists(straight))
            bench::WriteBitmap1(Sheet(), 300, straight);
        if (!std::filesystem::exists(turned)) {
            const auto r = RunCommand(ImageMagick,
                { straight.string(), "-background", "white", "-rotate", degreesText, "-threshold",
                    "50%", "-type", "bilevel", "BMP3:" + turned.string() });
            EXPECT_EQ(r.Status, 0) << r.Err;
        }
        std::ifstream in(turned, std::ios::binary);
        const std::vector<std::uint8_t> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Drawing drawing;
        drawing.PassCount = 0;
        drawing.MergeLines = merge;
        drawing.Deskew = deskew;
        RecordingHost host;
        EXPECT_EQ(drawing.ScanData(turned, host), ConversionResult::Completed);
        TurnedFile file { std::move(drawing.List) };
        file.Dx = (Int32At(bytes, 18) - Sheet().Width()) / 2.0;
        file.Dy = (Int32At(bytes, 22) - Sheet().Height()) / 2.0;
        return file;
    }

    TEST(SkewedSheets, MergedAndStraightenedCountsAndLinesFoundAgain)
    {
        if (!std::filesystem::exists(ImageMagick))
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        const TempFolder folder;
        const SegmentList straight = ConvertTurned(folder, 0, false, false).List;
        const double count = straight.SegmentCount();
        EXPECT_GT(ConvertTurned(folder, 1, false, false).List.SegmentCount(), 1.3 * count);
        EXPECT_LE(ConvertTurned(folder, 1, true, false).List.SegmentCount(), 1.15 * count);

        // At 3 degrees the share found again is lower (see bench/README.md): what is asked there
        // is the count, which the risers left at every step of a staircase would raise.
        const std::vector<std::pair<double, double>> cases { { 0.3, 0.9 }, { -0.3, 0.9 },
            { 1, 0.9 }, { -1, 0.9 }, { 3, 0.65 }, { -3, 0.65 } };
        for (const auto& [degrees, share] : cases) {
            const TurnedFile file = ConvertTurned(folder, degrees, true, true);
            EXPECT_LE(file.List.SegmentCount(), 1.1 * count) << degrees;
            EXPECT_GE(ShareFoundAgain(straight, file.List, file.Dx, file.Dy), share) << degrees;
        }
    }

} // namespace
} // namespace rastrel::test
