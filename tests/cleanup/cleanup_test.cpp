/*
 * Checks the cleanup that thins strokes to lines by running it beside a plain form of the same
 * rules in test::reference. Pictures are turned into rows of class characters, so that a raster,
 * the bit planes and a drawn expectation can be compared directly. Hand-drawn tables fix the rules
 * first, then the progress steps and the one-bit hand-over, and random pictures finally compare
 * both forms by sub-step, pass count, thread count and point of cancelling. An iteration is twelve
 * sub-steps that must run in order, since each reads the marks left by those before it; BlackSet
 * comes once, after the last iteration.
 */
#include "cleanup/cleanup.h"
#include "cleanup/cleanup_planes.h"
#include "common/error.h"
#include "common/work_pool.h"
#include "raster/ink_mask.h"
#include "raster/raster_image.h"
#include "support/bitmap_builder.h"
#include "support/cleanup_pictures.h"
#include "support/pictures.h"
#include "support/recording_host.h"
#include "support/reference_cleanup.h"
#include "support/thread_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace rastrel {
namespace {

    using test::Picture;
    using test::RecordingHost;

    using test::Classes;
    using test::Ink;
    using test::Scribble;
    using test::Show;
    constexpr std::int32_t Grey = test::ScribbleGrey;

    // Counterpart for the planes of the raster overload brought in from test. Both must use the
    // same characters, because the tests compare their results directly.
    std::vector<std::string> Classes(const CleanupPlanes& planes)
    {
        // Indexed by the numeric value of the pixel class, so the order here has to follow the
        // enumeration: 0 is white, 1 black, 2 red, 3 blue and 4 grey.
        static const char byClass[] = { '.', '#', 'r', 'b', 'g' };
        std::vector<std::string> rows;
        for (std::int32_t y = 0; y < planes.Height(); ++y) {
            std::string row;
            for (std::int32_t x = 0; x < planes.Width(); ++x)
                row += byClass[static_cast<int>(planes.ClassAt(x, y))];
            rows.push_back(row);
        }
        return rows;
    }

    // Runs sub-steps on the planes the way the driver does (without the host).
    void PlanesSubStep(CleanupPlanes& planes, int k)
    {
        // Four rounds of three: BlueSet protects, one RedSet marks a side, WhiteSet clears the
        // marks. The side changes by round, left, right, top, bottom, so k = 7 is the RedSetTop of
        // the third round. The default branch takes k = 2, 5, 8 and 11.
        switch (k) {
        case 0:
        case 3:
        case 6:
        case 9:
            planes.BlueSet();
            break;
        case 1:
            planes.RedSetLeft();
            break;
        case 4:
            planes.RedSetRight();
            break;
        case 7:
            planes.RedSetTop();
            break;
        case 10:
            planes.RedSetBottom();
            break;
        default:
            planes.WhiteSet();
            break;
        }
        // Closes the iteration after its last WhiteSet. Callers therefore have to run k from 0 to
        // 11 without leaving any out.
        if (k == 11)
            planes.FinishIteration();
    }

    // Red marks are white at once in the planes, so the two forms are compared where the
    // plain form has no marks of its own: after every BlueSet and every WhiteSet.
    bool Comparable(int k) { return k % 3 != 1; }

    struct Size {
        std::int32_t width;
        std::int32_t height;
    };

    // Sizes for the differential runs: tiny pictures, widths around the 64-pixel words and
    // heights around the 16-row tiles, and a few that span several of both.
    std::vector<Size> DifferentialSizes(std::mt19937& rng, int count)
    {
        // The fixed sizes below number 54 (25 + 8 + 10 + 9 + 2), so a count of 150 adds 96 random
        // ones, and a count below 54 still returns all the fixed ones.
        std::vector<Size> sizes;
        for (std::int32_t w = 1; w <= 5; ++w)
            for (std::int32_t h = 1; h <= 5; ++h)
                sizes.push_back({ w, h });
        // The plain rules are given width - 3 and height - 3 as limits. Extents of 1 to 4 make
        // these -2 to 1, which covers the change from pictures with no room for a rule to the
        // first that have some.
        for (std::int32_t d = 1; d <= 4; ++d) {
            sizes.push_back({ d, 37 });
            sizes.push_back({ 70, d });
        }
        for (std::int32_t w : { 62, 63, 64, 65, 66, 67, 127, 128, 129, 130 })
            sizes.push_back({ w, 5 + static_cast<std::int32_t>(rng() % 20) });
        for (std::int32_t h : { 15, 16, 17, 18, 19, 31, 32, 33, 34 })
            sizes.push_back({ 6 + static_cast<std::int32_t>(rng() % 40), h });
        sizes.push_back({ 200, 70 });
        sizes.push_back({ 140, 90 });
        // Random sizes run from 1 to 48 in both directions. The braces fix the order of the two
        // draws, width before height, so a seed gives the same sizes with every compiler.
        while (static_cast<int>(sizes.size()) < count)
            sizes.push_back({ 1 + static_cast<std::int32_t>(rng() % 48),
                1 + static_cast<std::int32_t>(rng() % 48) });
        return sizes;
    }

    // The table cases: drawn pictures, pass counts and the expected classes afterwards.
    struct RuleCase {
        const char* name;
        int passes;
        // One string for each row and one character for each pixel: '.' white, '#' black, 'r' red,
        // 'b' blue, 'g' grey. The expectation is the state after BlackSet, so it holds no blue.
        std::vector<std::string> before;
        std::vector<std::string> after;
    };

    // Puts one case through three forms: the plain rules, CleanPicture with its driver, and the
    // planes stepped by hand. Comparing all three tells a fault in the passes from one in the
    // driver or the hand-over. A failed ASSERT leaves only this helper, so the other cases of the
    // table still run.
    void ExpectCleanedAs(const RuleCase& c)
    {
        SCOPED_TRACE(c.name);
        const RasterImage before = Picture(c.before);

        RasterImage plain;
        RecordingHost plainHost;
        ASSERT_EQ(test::reference::CleanPicture(before, c.passes, plainHost, plain), 0);
        EXPECT_EQ(Show(Classes(plain)), Show(c.after)) << "plain rules";

        RasterImage fast;
        RecordingHost fastHost;
        ASSERT_EQ(CleanPicture(before, c.passes, fastHost, fast), ConversionResult::Completed);
        // The hand-over has one bit for each pixel and cannot hold grey, so the expectation goes
        // through Ink first. The plain rules and the planes keep grey as a class of its own and
        // are compared with the table unchanged.
        EXPECT_EQ(Show(Classes(fast)), Show(Ink(c.after))) << "hand-over";

        CleanupPlanes planes(before);
        for (int i = 0; i < c.passes; ++i)
            for (int k = 0; k < 12; ++k)
                PlanesSubStep(planes, k);
        // Turns the protected blue pixels back to black. Without it the lines that survived would
        // still show as 'b' and differ from the expected '#'.
        planes.BlackSet();
        EXPECT_EQ(Show(Classes(planes)), Show(c.after)) << "planes";
    }

    // An iteration takes one layer off each of the four sides of a thick stroke: the 10 x 5 bar
    // becomes 8 x 3 and then 6 x 1. The 10 x 3 bar is already a line of eight after one iteration,
    // and the second leaves it alone because BlueSet protects it. The line two pixels wide keeps
    // its right-hand column because the left side is thinned first, at k = 1, and nothing wider
    // than one pixel is left when the right side has its turn at k = 4.
    TEST(CleanupRules, ThinsStrokesAndKeepsLines)
    {
        // The two cases about unprotected line ends pin down how far the rules reach. In the
        // picture 9 pixels wide the line ends in column 7, which is 9 - 2, and loses that pixel;
        // the picture 9 pixels high does the same with row 7. The start of each line, in column or
        // row 2, is protected and stays.
        const RuleCase cases[] = {
            { "bar 10 x 3, one iteration: its middle row without the end pixels", 1,
                { "..............", "..............", "..##########..", "..##########..",
                    "..##########..", "..............", ".............." },
                { "..............", "..............", "..............", "...########...",
                    "..............", "..............", ".............." } },
            { "bar 10 x 3, two iterations: the protected row stays", 2,
                { "..............", "..............", "..##########..", "..##########..",
                    "..##########..", "..............", ".............." },
                { "..............", "..............", "..............", "...########...",
                    "..............", "..............", ".............." } },
            { "bar 10 x 5, one iteration: three rows of eight", 1,
                { "..............", "..............", "..##########..", "..##########..",
                    "..##########..", "..##########..", "..##########..", "..............",
                    ".............." },
                { "..............", "..............", "..............", "...########...",
                    "...########...", "...########...", "..............", "..............",
                    ".............." } },
            { "bar 10 x 5, two iterations: one row of six", 2,
                { "..............", "..............", "..##########..", "..##########..",
                    "..##########..", "..##########..", "..##########..", "..............",
                    ".............." },
                { "..............", "..............", "..............", "..............",
                    "....######....", "..............", "..............", "..............",
                    ".............." } },
            { "vertical line two wide: its right-hand column", 1,
                { "......", "......", "..##..", "..##..", "..##..", "..##..", "..##..", "......",
                    "......" },
                { "......", "......", "...#..", "...#..", "...#..", "...#..", "...#..", "......",
                    "......" } },
            { "one-pixel lines, a staircase and a lone pixel stay", 3,
                { ".............", ".............", "..######.....", "..........#..",
                    "..#.......#..", "..........#..", "...#......#..", "....#........",
                    ".....#.......", ".............", "............." },
                { ".............", ".............", "..######.....", "..........#..",
                    "..#.......#..", "..........#..", "...#......#..", "....#........",
                    ".....#.......", ".............", "............." } },
            { "a line end in column width - 2 is not protected", 1,
                { ".........", ".........", "..######.", ".........", "........." },
                { ".........", ".........", "..#####..", ".........", "........." } },
            { "a line end in row height - 2 is not protected", 1,
                { ".....", ".....", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "....." },
                { ".....", ".....", "..#..", "..#..", "..#..", "..#..", "..#..", ".....",
                    "....." } },
            { "grey ink is never touched", 2,
                { "..............", "..............", "..gggggggggg..", "..gggggggggg..",
                    "..gggggggggg..", "..............", ".............." },
                { "..............", "..............", "..gggggggggg..", "..gggggggggg..",
                    "..gggggggggg..", "..............", ".............." } },
            { "the picture's own blue is protected ink and ends black", 3,
                { ".......", ".......", "..bbb..", "..bbb..", "..bbb..", ".......", "......." },
                { ".......", ".......", "..###..", "..###..", "..###..", ".......", "......." } },
            { "the picture's own red becomes white", 1,
                { "......", ".r....", "......", "..r#..", "......", "....r." },
                { "......", "......", "......", "...#..", "......", "......" } },
            { "3 pixels wide: no rule fires, only red and blue change", 2,
                { "###", "#r#", "b##", "###", "##g", "###" },
                { "###", "#.#", "###", "###", "##g", "###" } },
            { "3 pixels high: no rule fires, only red and blue change", 1,
                { "#########r", "##b######g", "##########" },
                { "#########.", "#########g", "##########" } },
            { "1 x 1 pictures", 1, { "r" }, { "." } },
        };
        for (const RuleCase& c : cases)
            ExpectCleanedAs(c);
    }

    // The line-end rule reads the picture as the earlier anchors of the same pass left it (the
    // anchors go column by column, top to bottom): a line end whose one black side was made blue
    // earlier in the pass is no longer a line end.
    TEST(CleanupRules, BlueSetSeesTheEarlierAnchorsOfItsPass)
    {
        struct Case {
            const char* name;
            std::vector<std::string> before;
            std::vector<std::string> afterBlueSet;
        };
        // In the first case the pixels are at column 2, rows 2 and 3. The upper one is visited
        // first, has one black side, below it, and turns blue. When the lower one is visited its
        // only neighbour is blue, no longer black, so it stays black. A pass that handles many
        // pixels at once has to reproduce this dependence on order, and each case covers another
        // direction from which the earlier mark can come.
        const Case cases[] = {
            { "two lone pixels in a column: the upper one comes first",
                { "......", "......", "..#...", "..#...", "......", "......" },
                { "......", "......", "..b...", "..#...", "......", "......" } },
            { "two lone pixels in a row: the left one comes first",
                { "......", "......", "..##..", "......", "......" },
                { "......", "......", "..b#..", "......", "......" } },
            { "the side above was made blue by a rising diagonal above it",
                { "........", "........", "....#...", "...#....", "...#....", "........",
                    "........" },
                { "........", "........", "....b...", "...b....", "...#....", "........",
                    "........" } },
            { "the side above was made blue by a falling diagonal above it",
                { "........", "........", "..#.....", "...#....", "...#....", "........",
                    "........" },
                { "........", "........", "..b.....", "...b....", "...#....", "........",
                    "........" } },
            { "the side below was made blue by a rising diagonal in the column before",
                { "........", "........", "........", "....#...", "....#...", "...#....",
                    "........", "........" },
                { "........", "........", "........", "....#...", "....b...", "...b....",
                    "........", "........" } },
            { "the side on the left was made blue by a falling diagonal before it",
                { "........", "........", "..#.....", "...##...", "........", "........" },
                { "........", "........", "..b.....", "...b#...", "........", "........" } },
            { "the side on the right is marked only after the line end",
                { "........", "........", "...##...", ".....#..", "........", "........" },
                { "........", "........", "...bb...", ".....b..", "........", "........" } },
            { "the side below is marked by its own diagonal only after the line end",
                { "........", "........", "...#....", "...#....", "....#...", "........",
                    "........" },
                { "........", "........", "...b....", "...b....", "....b...", "........",
                    "........" } },
            { "diagonals across the boundary of two 64-pixel words",
                { std::string(70, '.'), std::string(64, '.') + "#.....",
                    std::string(63, '.') + "#......", std::string(70, '.'),
                    std::string(63, '.') + "#......", std::string(64, '.') + "#.....",
                    std::string(70, '.') },
                { std::string(70, '.'), std::string(64, '.') + "b.....",
                    std::string(63, '.') + "b......", std::string(70, '.'),
                    std::string(63, '.') + "b......", std::string(64, '.') + "b.....",
                    std::string(70, '.') } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RasterImage plain = Picture(c.before);
            RecordingHost host;
            // This marks the picture in place, with limits of 3 and 3 for a 6 x 6 drawing. The
            // planes below are therefore built from a fresh copy of the case and not from this
            // raster, which already carries blue marks.
            test::reference::BlueSet(plain, plain.Width() - 3, plain.Height() - 3, host);
            EXPECT_EQ(Show(Classes(plain)), Show(c.afterBlueSet)) << "plain rules";
            CleanupPlanes planes(Picture(c.before));
            planes.BlueSet();
            EXPECT_EQ(Show(Classes(planes)), Show(c.afterBlueSet)) << "planes";
        }
    }

    // Thirteen steps for one iteration: one after each of the twelve sub-steps, beginning with 0,
    // and the closing 10 after BlackSet. The picture has no ink at all, which shows that the steps
    // depend on the pass count and not on work found to do.
    TEST(CleanupProgress, OneIterationReportsEveryTwelfthOfTen)
    {
        RecordingHost host;
        RasterImage cleaned;
        ASSERT_EQ(CleanPicture(Picture({ "...." }), 1, host, cleaned), ConversionResult::Completed);
        EXPECT_EQ(host.Steps(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 10 }));
    }

    TEST(CleanupProgress, SinglePrecisionEndsSomePassCountsAtNine)
    {
        // For these pass counts the last sub-step reports 9, and 10 comes only with the closing
        // report; for the others 10 is reported twice. The list is part of the expected behaviour,
        // so a change in the arithmetic of the steps that looks harmless can fail here.
        const std::vector<int> endAtNine = { 3, 4, 7, 9, 10, 13, 14, 15, 16 };
        for (int n = 1; n <= 16; ++n) {
            SCOPED_TRACE("pass count " + std::to_string(n));
            RecordingHost host;
            RasterImage cleaned;
            ASSERT_EQ(CleanPicture(Picture({ "#.#", "...", "#.." }), n, host, cleaned),
                ConversionResult::Completed);
            const std::vector<int> steps = host.Steps();
            // Twelve reports for each iteration and the closing one: 37 for three passes. The last
            // sub-step's report is then at index 35, the last but one, which is the entry checked
            // next.
            ASSERT_EQ(steps.size(), static_cast<std::size_t>(12 * n + 1));
            const bool nine = std::find(endAtNine.begin(), endAtNine.end(), n) != endAtNine.end();
            EXPECT_EQ(steps[steps.size() - 2], nine ? 9 : 10);
            EXPECT_EQ(steps.back(), 10);
            EXPECT_EQ(steps.front(), 0);
            // Among the sub-step reports a step repeats or rises by one; it never goes back or
            // skips a value.
            for (std::size_t i = 1; i + 1 < steps.size(); ++i)
                EXPECT_TRUE(steps[i] == steps[i - 1] || steps[i] == steps[i - 1] + 1) << i;
            // A turn after the load, after every BlueSet and WhiteSet, and after BlackSet.
            EXPECT_EQ(host.Turns(), 1 + 8 * n + 1);
        }
    }

    // The value 65536 has its low sixteen bits clear and so counts as 0, although it is a large
    // positive int. None of these values is an error: the run completes and hands over a picture
    // that has not been thinned.
    TEST(CleanupProgress, NoIterationBelowOnePass)
    {
        // The pass count is taken as a signed 16-bit value.
        for (int n : { 0, -1, -16, 65536 }) {
            SCOPED_TRACE(n);
            RecordingHost host;
            RasterImage cleaned;
            ASSERT_EQ(CleanPicture(Picture({ "......", ".####.", ".####.", ".####.", ".b..r." }), n,
                          host, cleaned),
                ConversionResult::Completed);
            // The block of 4 x 3 stays whole, since no iteration thins it, but the colours are
            // still resolved: blue ends black and red ends white.
            EXPECT_EQ(
                Show(Classes(cleaned)), Show({ "......", ".####.", ".####.", ".####.", ".#...." }));
            // The turn after the load, BlackSet's turn and the closing step. With no sub-steps
            // there is no step 0 either.
            const std::vector<test::HostEvent> expected = { { test::HostEvent::Turn, 0, {} },
                { test::HostEvent::Turn, 0, {} }, { test::HostEvent::Progress, 10, {} } };
            EXPECT_EQ(host.Events, expected);
        }
    }

    TEST(CleanupHandOver, IsOneBitWithWhiteAndBlack)
    {
        RecordingHost host;
        RasterImage cleaned;
        // At three rows high no rule fires, so the black row arrives complete and only the mapping
        // of classes to bits is tested: both the grey and the red pixel come out white.
        const RasterImage picture = Picture({ "g.......", ".######.", ".......r" });
        ASSERT_EQ(CleanPicture(picture, 1, host, cleaned), ConversionResult::Completed);
        EXPECT_EQ(cleaned.BitCount(), 1);
        EXPECT_EQ(cleaned.Width(), 8);
        EXPECT_EQ(cleaned.Height(), 3);
        EXPECT_EQ(cleaned.GetColors(0), White);
        EXPECT_EQ(cleaned.GetColors(1), Black);
        EXPECT_EQ(Show(Classes(cleaned)), Show({ "........", ".######.", "........" }));
    }

    TEST(CleanupHandOver, KeepsTheRowPaddingClear)
    {
        // Black at palette index 0, so the zero bits after the last pixel of every row must not
        // turn into black pixels of the hand-over. Row 2 is black across the whole width.
        const std::int32_t width = 70;
        // Seventy pixels fill eight bytes and six bits of a ninth, so every row has unused bits
        // before the stride ends.
        const std::size_t stride = RasterImage::StrideFor(width, 1);
        // Set bits are index 1, white in this palette. Row 2 is then cleared over its whole
        // stride, padding included, so its unused bits look just like black pixels and only the
        // width tells them apart.
        std::vector<std::uint8_t> rows(stride * 5, 0xFF);
        std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(2 * stride), stride, 0);
        const RasterImage picture
            = RasterImage::FromRows(width, 5, 1, std::move(rows), { Black, White });
        RecordingHost host;
        RasterImage cleaned;
        ASSERT_EQ(CleanPicture(picture, 1, host, cleaned), ConversionResult::Completed);
        for (std::int32_t y = 0; y < 5; ++y) {
            std::vector<std::uint8_t> expected(stride, 0);
            if (y == 2) {
                std::fill_n(expected.begin(), 8, 0xFF);
                // The leftmost pixel is the highest bit, so six pixels give 11111100. The two low
                // bits would be columns 70 and 71, which lie outside the picture and must stay
                // clear.
                expected[8] = 0xFC; // columns 64 to 69
            }
            // Compares the whole stride and not just the 70 pixels; a pixel-by-pixel comparison
            // would never see the padding.
            EXPECT_EQ(std::vector<std::uint8_t>(cleaned.Row(y), cleaned.Row(y) + stride), expected)
                << "row " << y;
        }
    }

    // Runs sixteen iterations on the planes and with the plain rules side by side and compares
    // every pixel class after every sub-step where both forms can be compared.
    void ExpectEverySubStepAsPlain(const RasterImage& before, WorkPool* pool)
    {
        RasterImage plain = before;
        CleanupPlanes planes(before);
        // With a null pool the planes run on the calling thread, which the failure message counts
        // as one thread.
        planes.UsePool(pool);
        RecordingHost host;
        const std::string where = std::to_string(before.Width()) + " x "
            + std::to_string(before.Height()) + " on "
            + std::to_string(pool != nullptr ? pool->Threads() : 1) + " threads";
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 12; ++k) {
                test::reference::SubStep(k, plain, host);
                PlanesSubStep(planes, k);
                // After a RedSet the plain form still shows red where the planes already show
                // white, so the two would differ without either being wrong. The WhiteSet that
                // follows brings them together again.
                if (!Comparable(k))
                    continue;
                const auto expected = Classes(plain);
                const auto actual = Classes(planes);
                if (expected != actual) {
                    // Stops at the first sub-step that differs, because later ones would only
                    // carry the difference on. The message has the picture before the first
                    // iteration, so a failing case can be drawn into one of the tables above.
                    FAIL() << where << ", iteration " << i + 1 << ", sub-step " << k + 1
                           << "\nbefore:" << Show(Classes(before)) << "\nplain:" << Show(expected)
                           << "\nplanes:" << Show(actual);
                }
            }
        test::reference::BlackSet(plain, plain.Width() - 3, plain.Height() - 3, host);
        planes.BlackSet();
        ASSERT_EQ(Classes(plain), Classes(planes)) << where;
    }

    // The core proof of the word-wide passes: sub-step by sub-step, every pixel class equals
    // what the plain rules give, through sixteen iterations, on many random pictures.
    TEST(CleanupDifferential, EverySubStepMatchesThePlainRules)
    {
        std::mt19937 rng(20240611);
        for (const Size& size : DifferentialSizes(rng, 150)) {
            // About one picture in four comes from RandomPicture and the rest from Scribble. Sizes
            // and pictures share one generator, so adding a size or a draw changes every picture
            // after it.
            const RasterImage before = rng() % 4 == 0
                ? test::RandomPicture(rng, size.width, size.height)
                : Scribble(rng, size.width, size.height);
            ExpectEverySubStepAsPlain(before, nullptr);
        }
    }

    // The passes split into bands of rows on several threads: pictures tall enough for many bands
    // (16-row tiles, so that bands of one tile meet bands of several), heights that end in a part
    // of a tile or in a band of a few rows, on every thread count.
    TEST(CleanupDifferential, BandsOnEveryThreadCountMatchThePlainRules)
    {
        std::mt19937 rng(424242);
        // With tiles of 16 rows, 300 rows are 18 tiles and 12 rows over, 257 are 16 tiles and a
        // single row, and 18 are one tile and two rows.
        const Size sizes[] = { { 70, 300 }, { 9, 257 }, { 130, 97 }, { 40, 49 }, { 66, 18 },
            { 33, 161 }, { 20, 35 } };
        for (const unsigned threads : test::ThreadCounts) {
            // One pool serves all the sizes, so its threads are also used again for pictures of
            // different heights.
            WorkPool pool(threads);
            for (const Size& size : sizes)
                ExpectEverySubStepAsPlain(rng() % 4 == 0
                        ? test::RandomPicture(rng, size.width, size.height)
                        : Scribble(rng, size.width, size.height),
                    &pool);
        }
    }

    struct Run {
        // Starts at a value that is not the 0 of a completed run, so a Run that was never filled
        // in does not pass for one.
        int result = -1;
        std::vector<test::HostEvent> events;
        std::vector<std::string> ink;
    };

    // A host whose Progress1 may see Cancel, as a progress window's does when the step changes.
    class ProgressCancelHost : public RecordingHost {
    public:
        void Progress1(int step) override
        {
            // Records the step before counting it, so the report at which the cancel arrives is
            // itself part of the recorded events.
            RecordingHost::Progress1(step);
            if (++reports_ == CancelAtReport)
                Cancelled = true;
        }
        // Counted from 1. The count is raised before it is compared, so the default 0 never
        // matches and means no cancel.
        int CancelAtReport = 0;

    private:
        int reports_ = 0;
    };

    // Runs either form of the cleanup under the same host settings. The plain form returns an int
    // and CleanPicture a ConversionResult; the cast to int lets their results be compared.
    template <class Clean>
    Run RunWith(Clean clean, const RasterImage& picture, int passes, int cancelAtTurn,
        int cancelAtReport, WorkPool* pool = nullptr)
    {
        ProgressCancelHost host;
        host.Pool = pool;
        host.CancelAtTurn = cancelAtTurn;
        host.CancelAtReport = cancelAtReport;
        // One red pixel is something no finished run can produce, since the hand-over has only
        // white and black. If it is still there after a cancel, the output was not written.
        const RasterImage untouched = Picture({ "r" });
        RasterImage cleaned = untouched;
        Run run;
        run.result = static_cast<int>(clean(picture, passes, host, cleaned));
        run.events = host.Events;
        // Reduces the result to ink and no ink, because the plain form may still hold grey while
        // the hand-over has a single bit.
        run.ink = Ink(Classes(cleaned));
        if (run.result != 0) {
            EXPECT_EQ(Classes(cleaned), Classes(untouched)) << "a cancelled run hands nothing over";
        }
        return run;
    }

    void ExpectSameRun(const RasterImage& picture, int passes, int cancelAtTurn = 0,
        int cancelAtReport = 0, WorkPool* pool = nullptr)
    {
        // The plain form always runs without a pool, even when the fast one is given threads, and
        // so serves as the same yardstick for every thread count.
        const Run plain
            = RunWith([](const RasterImage& p, int n, Host& h,
                          RasterImage& out) { return test::reference::CleanPicture(p, n, h, out); },
                picture, passes, cancelAtTurn, cancelAtReport);
        const Run fast = RunWith([](const RasterImage& p, int n, Host& h,
                                     RasterImage& out) { return CleanPicture(p, n, h, out); },
            picture, passes, cancelAtTurn, cancelAtReport, pool);
        const std::string where = std::to_string(picture.Width()) + " x "
            + std::to_string(picture.Height()) + " on "
            + std::to_string(pool != nullptr ? pool->Threads() : 1) + " threads, "
            + std::to_string(passes) + " passes, cancel at turn " + std::to_string(cancelAtTurn)
            + " / report " + std::to_string(cancelAtReport);
        EXPECT_EQ(fast.result, plain.result) << where;
        EXPECT_EQ(fast.events, plain.events) << where;
        EXPECT_EQ(fast.ink, plain.ink)
            << where << "\nbefore:" << Show(Classes(picture)) << "\nplain:" << Show(plain.ink)
            << "\nfast:" << Show(fast.ink);
    }

    // The driver around the passes, the skipping of settled tiles and of settled iterations
    // included: same result, same host calls in the same order, same ink, for every pass count.
    TEST(CleanupDifferential, EveryPassCountMatchesThePlainDriver)
    {
        std::mt19937 rng(7);
        std::vector<RasterImage> pictures;
        for (const Size& size : { Size { 1, 1 }, Size { 3, 9 }, Size { 4, 4 }, Size { 9, 4 },
                 Size { 20, 17 }, Size { 66, 12 }, Size { 24, 33 } })
            pictures.push_back(Scribble(rng, size.width, size.height));
        for (int i = 0; i < 12; ++i)
            pictures.push_back(Scribble(rng, 5 + static_cast<std::int32_t>(rng() % 26),
                5 + static_cast<std::int32_t>(rng() % 26)));
        // Nineteen pictures, seven of chosen sizes and twelve random, with sixteen pass counts
        // each.
        for (const RasterImage& picture : pictures)
            for (int n = 1; n <= 16; ++n)
                ExpectSameRun(picture, n);
    }

    // A picture that keeps changing in one corner for many iterations while the rest settles:
    // the skipped tiles must hold exactly what the plain rules leave there.
    TEST(CleanupDifferential, SettledTilesStaySettled)
    {
        std::mt19937 rng(11);
        for (int i = 0; i < 4; ++i) {
            RasterImage picture = Scribble(rng, 150, 70);
            // A block 26 rows high loses two rows in each iteration and is still two rows thick
            // after twelve, so this corner stays busy for most of the sixteen passes. Its left
            // edge moves from column 100 to 103 over the four pictures.
            for (std::int32_t y = 40; y < 66; ++y)
                for (std::int32_t x = 100 + i; x < 130; ++x)
                    picture.SetPixels(x, y, Black);
            ExpectSameRun(picture, 16);
        }
        // Nothing black changes in the first iteration; only the red column turns white, which
        // lets RedSetLeft thin the block next to it in the second (the block fills the picture
        // to its right, top and bottom edges, where no anchor reaches).
        std::vector<std::string> rows(20, std::string(63, '.') + "r" + std::string(6, '#'));
        // The red column is column 63, the last of the first 64-pixel word, and the block starts
        // in the next word. A driver that stopped after the first iteration because no black pixel
        // had changed would leave the block at its full width.
        ExpectSameRun(Picture(rows), 2);
    }

    // The skipping of settled tiles on its own, on many pictures that span several tiles: the
    // planes that skip hold exactly what the planes that visit every tile hold.
    TEST(CleanupDifferential, SkippingSettledTilesChangesNothing)
    {
        std::mt19937 rng(13);
        for (int i = 0; i < 600; ++i) {
            const Size size = i % 2 ? Size { 300, 60 } : Size { 80, 120 };
            const RasterImage picture = Scribble(rng, size.width, size.height);
            // The false turns skipping off for the second set of planes, which then visits every
            // tile in every pass and serves as the reference here.
            CleanupPlanes skipping(picture), visiting(picture, false);
            for (int n = 0; n < 16; ++n)
                for (int k = 0; k < 12; ++k) {
                    PlanesSubStep(skipping, k);
                    PlanesSubStep(visiting, k);
                }
            // Compared once, after the sixteenth iteration and before any BlackSet, so the blue
            // marks of protected pixels have to agree as well as the ink.
            ASSERT_EQ(Classes(skipping), Classes(visiting))
                << "picture " << i << Show(Classes(picture));
        }
    }

    TEST(CleanupDifferential, CancelAtEveryTurnAndEveryReport)
    {
        std::mt19937 rng(3);
        const RasterImage picture = Scribble(rng, 21, 17);
        for (int n : { 1, 2, 3, 16 }) {
            // One pass gives 10 turns and 13 reports. The loops go one further, to 11 and 14, to
            // include a cancel set for a point the run never reaches, which has to complete like
            // any other.
            const int turns = 1 + 8 * n + 1;
            for (int turn = 1; turn <= turns + 1; ++turn)
                ExpectSameRun(picture, n, turn, 0);
            for (int report = 1; report <= 12 * n + 2; ++report)
                ExpectSameRun(picture, n, 0, report);
        }
    }

    // The same table on pictures of many bands, for every thread count: the host is called from
    // the calling thread alone, in the same order, and a cancel stops at the same point.
    TEST(CleanupDifferential, EveryThreadCountCancelsAtEveryTurnAndEveryReport)
    {
        std::mt19937 rng(17);
        // 130 rows are eight tiles and two rows over, enough to be divided among several threads.
        const RasterImage picture = Scribble(rng, 45, 130);
        for (const unsigned threads : test::ThreadCounts) {
            WorkPool pool(threads);
            for (int n : { 1, 3 }) {
                const int turns = 1 + 8 * n + 1;
                // Starts at 0, unlike the loop without a pool, so each thread count also has a run
                // with no cancel set.
                for (int turn = 0; turn <= turns + 1; ++turn)
                    ExpectSameRun(picture, n, turn, 0, &pool);
                for (int report = 1; report <= 12 * n + 2; ++report)
                    ExpectSameRun(picture, n, 0, report, &pool);
            }
        }
    }

    TEST(CleanupDifferential, CancelBeforeTheFirstPassIsSeenAfterIt)
    {
        RecordingHost host;
        host.CancelAtTurn = 1; // the turn after the load
        RasterImage cleaned;
        EXPECT_EQ(CleanPicture(Picture({ "....", ".##.", "...." }), 3, host, cleaned),
            ConversionResult::Cancelled);
        // The first BlueSet still runs and gives its turn; the check after it ends the run.
        const std::vector<test::HostEvent> expected
            = { { test::HostEvent::Turn, 0, {} }, { test::HostEvent::Turn, 0, {} } };
        // There is no progress event: the cancel is noticed after the first BlueSet's turn and
        // before that sub-step reports its step 0.
        EXPECT_EQ(host.Events, expected);
    }

    TEST(CleanupDifferential, CancelDuringBlackSetStillHandsOver)
    {
        RecordingHost host;
        // The tenth turn: one after the load, eight in the iteration and this one. No sub-step
        // follows it, so nothing is left that would end the run as cancelled.
        host.CancelAtTurn = 1 + 8 + 1; // BlackSet's turn after one iteration
        RasterImage cleaned;
        const RasterImage picture = Picture({ "..............", "..............", "..##########..",
            "..##########..", "..##########..", "..............", ".............." });
        EXPECT_EQ(CleanPicture(picture, 1, host, cleaned), ConversionResult::Completed);
        // Twelve steps and not thirteen. The run counts as completed and the thinned picture is
        // handed over, but the closing 10 is left out once the cancel has been seen.
        EXPECT_EQ(host.Steps(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10 }));
        EXPECT_EQ(Show(Classes(cleaned)),
            Show({ "..............", "..............", "..............", "...########...",
                "..............", "..............", ".............." }));
    }

} // namespace
} // namespace rastrel
