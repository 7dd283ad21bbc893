// The scale arithmetic of the calculator and the five-decimal form results are shown in: the
// division first in extended precision, rounding of the shown digits half away from zero, and
// the scale the command line derives by showing the result and reading it back.
#include "app/scale_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rastrel {
namespace {

    // What the scale field takes as a number: plain decimal notation, an exponent allowed,
    // surrounding blanks allowed, rounded to single precision; nothing that a single cannot hold.
    TEST(ReadNumber, TextsThatAreAndAreNotNumbers)
    {
        const std::pair<const char*, std::optional<float>> cases[] = {
            { "2.54", 2.54f }, { " 1 ", 1.0f }, { "\t-0.5\t", -0.5f }, { "+3", 3.0f },
            { ".5", 0.5f }, { "5.", 5.0f }, { "1e3", 1000.0f }, { "1E-2", 0.01f },
            { "0.1", 0.1f }, // rounded to the single nearest 0.1
            { "3.4e38", 3.4e38f }, { "", std::nullopt }, { " ", std::nullopt },
            { "+", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt },
            { "1e", std::nullopt }, { "1e+", std::nullopt },
            { "1,5", std::nullopt }, // the decimal separator is "."
            { "1 000", std::nullopt }, { "1e39", std::nullopt }, // beyond the largest single
            { "-1e39", std::nullopt }, { "inf", std::nullopt }, { "nan", std::nullopt },
            { "0x1p3", std::nullopt }, { "abc", std::nullopt }, { "2.54abc", std::nullopt },
            { "--1", std::nullopt }, { "１", std::nullopt }, // a full-width digit
        };
        for (const auto& [text, value] : cases)
            EXPECT_EQ(ReadNumber(text), value) << '"' << text << '"';
    }

    TEST(ScaleCalculator, ResultsAsTheCalculatorShowsThem)
    {
        struct Case {
            float n;
            float dpi;
            const char* shown;
        };
        for (const Case& c : std::vector<Case> { { 100, 400, "6.35000" }, { 100, 100, "25.40000" },
                 { 50, 300, "4.23333" }, { -100, 400, "-6.35000" }, { 1, 3, "8.46667" },
                 { 0, 300, "0.00000" }, { 200, -400, "-12.70000" } }) {
            SCOPED_TRACE(std::to_string(c.n) + " / " + std::to_string(c.dpi));
            const std::optional<float> scale = CalculateScale(c.n, c.dpi);
            ASSERT_TRUE(scale);
            EXPECT_EQ(ShowNumber(*scale), c.shown);
        }
    }

    TEST(ScaleCalculator, DivisionFirstInExtendedPrecisionThenOneRounding)
    {
        // In single precision 1 / 100 × 25.4 comes to 0.253999978; done in extended precision
        // and rounded once it is the single nearest 0.254.
        EXPECT_EQ(CalculateScale(1, 100), 0.254f);
        EXPECT_EQ(CalculateScale(1, 73), 0.347945213f);
        EXPECT_EQ(CalculateScale(100, 400), 6.35f);
    }

    TEST(ScaleCalculator, NoResultForAResolutionOfZero)
    {
        EXPECT_FALSE(CalculateScale(100, 0));
        EXPECT_FALSE(CalculateScale(100, -0.0f));
        EXPECT_FALSE(DrawingScaleFactor(100, 0));
    }

    TEST(ShowNumber, FiveDecimalsRoundedHalfAwayFromZero)
    {
        struct Case {
            float value;
            const char* shown;
        };
        for (const Case& c : std::vector<Case> {
                 { 0.015625f, "0.01563" }, // an exact tie, which printf would round to even
                 { -0.015625f, "-0.01563" },
                 { 0.046875f, "0.04688" },
                 { 0.0078125f, "0.00781" },
                 { 0.0f, "0.00000" },
                 { -0.0f, "0.00000" },
                 { -0.000004f, "0.00000" },
                 { 0.0000051f, "0.00001" },
                 { 1.0f, "1.00000" },
                 { 9.999995f, "10.00000" }, // the carry runs through every digit
                 { 123456.7890625f, "123456.78906" },
                 { 16777216.0f, "16777216.00000" },
                 { 1e18f, "999999984306749440.00000" },
             }) {
            SCOPED_TRACE(c.shown);
            EXPECT_EQ(ShowNumber(c.value), c.shown);
        }
    }

    TEST(ShowNumber, EighteenDigitsAtMostThenScientificForm)
    {
        EXPECT_EQ(ShowNumber(1e19f), "9.99999998050644787E18");
        EXPECT_EQ(ShowNumber(-1e30f), "-1.00000001504746622E30");
        EXPECT_EQ(ShowNumber(std::numeric_limits<float>::infinity()), "INF");
        EXPECT_EQ(ShowNumber(-std::numeric_limits<float>::infinity()), "-INF");
        EXPECT_EQ(ShowNumber(std::numeric_limits<float>::quiet_NaN()), "NAN");
    }

    TEST(ScaleCalculator, CommandLineScaleIsTheShownResultReadBack)
    {
        // 1 / 3 × 25.4 is 8.46666622 as a single; the field holds "8.46667", which reads back as
        // another single.
        EXPECT_NE(CalculateScale(1, 3), 8.46667f);
        EXPECT_EQ(DrawingScaleFactor(1, 3), 8.46667f);
        EXPECT_EQ(DrawingScaleFactor(100, 400), 6.35f);
        EXPECT_EQ(DrawingScaleFactor(-50, 300), -4.23333f);
        // A result too large for a single shows "INF", which the field does not read.
        EXPECT_FALSE(DrawingScaleFactor(3e38f, 0.001f));
    }

} // namespace
} // namespace rastrel
