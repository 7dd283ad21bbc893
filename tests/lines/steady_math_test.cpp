// The merge's own trigonometry against the C library's: within a few units in the last place
// over the ranges the merge and the deskew use, with the C library's answers for zeros, signs,
// quadrants and the ends of the arcsine's range.
#include "lines/steady_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace rastrel::test {
namespace {

    // Within `ulps` units in the last place of the larger of the two, or within 1e-300 of 0.
    ::testing::AssertionResult Near(double got, double want, double ulps = 4)
    {
        const double unit = std::numeric_limits<double>::epsilon()
            * std::max({ std::abs(got), std::abs(want), 1e-300 });
        if (std::abs(got - want) <= ulps * unit)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << got << " against " << want << " (" << std::abs(got - want) / unit << " ulps)";
    }

    TEST(SteadyMath, AsTheCLibraryOverTheRangesUsed)
    {
        // Arguments from tiny to huge, either sign: every branch of the arctangent's reduction.
        for (double x = 1e-9; x < 1e9; x *= 1.0173) {
            for (const double v : { x, -x }) {
                EXPECT_TRUE(Near(steady::Atan(v), std::atan(v))) << v;
                EXPECT_TRUE(Near(steady::Atan2(v, 1.5), std::atan2(v, 1.5))) << v;
                EXPECT_TRUE(Near(steady::Atan2(1.5, v), std::atan2(1.5, v))) << v;
                EXPECT_TRUE(Near(steady::Atan2(-1.5, v), std::atan2(-1.5, v))) << v;
                EXPECT_TRUE(Near(steady::Hypot(v, 0.75 * v), std::hypot(v, 0.75 * v))) << v;
            }
        }
        // Angles of up to two turns either way, and the small ones of a skew.
        for (double a = -4 * std::numbers::pi; a <= 4 * std::numbers::pi; a += 0.00731) {
            // Near a zero of the function its value is tiny: compared to the size of the angle.
            EXPECT_NEAR(steady::Sin(a), std::sin(a), 4e-16 * std::max(1.0, std::abs(a))) << a;
            EXPECT_NEAR(steady::Cos(a), std::cos(a), 4e-16 * std::max(1.0, std::abs(a))) << a;
        }
        for (double a = 1e-12; a < 0.1; a *= 1.37) {
            EXPECT_TRUE(Near(steady::Sin(a), std::sin(a))) << a;
            EXPECT_TRUE(Near(steady::Cos(-a), std::cos(-a))) << a;
        }
        for (double x = -1; x <= 1; x += 0.000977) {
            // Near 1 the arcsine's slope grows without bound: one unit of the argument's rounding
            // is many of the result's.
            EXPECT_TRUE(Near(steady::Asin(x), std::asin(x), std::abs(x) > 0.999 ? 64 : 4)) << x;
        }
    }

    TEST(SteadyMath, ZerosSignsAndEnds)
    {
        constexpr double Pi = std::numbers::pi;
        struct Case {
            double Y, X;
        };
        const std::vector<Case> cases { { 0.0, 0.0 }, { -0.0, 0.0 }, { 0.0, -0.0 }, { -0.0, -0.0 },
            { 0.0, 2.0 }, { -0.0, 2.0 }, { 0.0, -2.0 }, { -0.0, -2.0 }, { 3.0, 0.0 }, { -3.0, 0.0 },
            { 1.0, 1.0 }, { 1.0, -1.0 }, { -1.0, -1.0 }, { -1.0, 1.0 } };
        for (const Case& c : cases) {
            const double got = steady::Atan2(c.Y, c.X), want = std::atan2(c.Y, c.X);
            EXPECT_TRUE(Near(got, want)) << c.Y << ", " << c.X;
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << c.Y << ", " << c.X;
        }
        EXPECT_EQ(steady::Asin(1.0), Pi / 2);
        EXPECT_EQ(steady::Asin(-1.0), -Pi / 2);
        EXPECT_EQ(steady::Atan(0.0), 0.0);
        EXPECT_TRUE(Near(steady::Atan(1.0), Pi / 4));
        EXPECT_TRUE(Near(steady::Atan(std::numeric_limits<double>::infinity()), Pi / 2));
        EXPECT_TRUE(std::isnan(steady::Atan(std::nan(""))));
        EXPECT_EQ(steady::Sin(0.0), 0.0);
        EXPECT_EQ(steady::Cos(0.0), 1.0);
        // The snap rounds the sine and cosine of multiples of 45 degrees to -1, 0 and 1.
        for (int k = -8; k <= 8; ++k) {
            const double a = k * Pi / 4;
            EXPECT_EQ(std::round(steady::Sin(a)), std::round(std::sin(a))) << k;
            EXPECT_EQ(std::round(steady::Cos(a)), std::round(std::cos(a))) << k;
        }
    }

} // namespace
} // namespace rastrel::test
