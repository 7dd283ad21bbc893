#include "export/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <stdexcept>
#include <string>

namespace rastrel {
namespace {

    struct FixedCase {
        float value;
        const char* text;
    };

    // The expectations were computed once, independently of this code, by a Python script: the
    // exact value of each float as a Fraction, rounded with the decimal module (18 digits
    // ROUND_HALF_EVEN, then quantize to 0.0001 with ROUND_HALF_UP, which rounds halves away from
    // zero).
    const FixedCase FixedCases[] = {
        { 1.03125f, "1.0313" },
        { -1.03125f, "-1.0313" },
        { 2.5f, "2.5000" },
        { 1000.0f, "1000.0000" },
        { 0.1f, "0.1000" },
        { 0.00004f, "0.0000" },
        { -0.00001f, "0.0000" },
        { -0.0f, "0.0000" },
        // Ties at the fourth decimal round away from zero.
        { 0.03125f, "0.0313" },
        { 3 * 0.03125f, "0.0938" },
        { 5 * 0.03125f, "0.1563" },
        { 63 * 0.03125f, "1.9688" },
        { -3 * 0.03125f, "-0.0938" },
        { -0.03125f, "-0.0313" },
        { 8388607.5f, "8388607.5000" },
        // The floats nearest these decimal halves lie just below or above them.
        { 0.00005f, "0.0000" },
        { -0.00005f, "0.0000" },
        { 0.00015f, "0.0002" },
        { 0.99995f, "0.9999" },
        { 9.99995f, "10.0000" },
        { -9.99995f, "-10.0000" },
        { 123456.789f, "123456.7891" },
        { 16777216.0f, "16777216.0000" },
        { 0.08467f, "0.0847" },
        { 50 * 0.08467f, "4.2335" },
        { 1e17f, "99999998430674944.0000" },
        // The largest float below 10^18, then the smallest above it, where the general style
        // begins.
        { 0x1.bc16d6p59f, "999999984306749440.0000" },
        { 0x1.bc16d8p59f, "1.00000005302622618E18" },
        { -0x1.bc16d8p59f, "-1.00000005302622618E18" },
        { 1e30f, "1.00000001504746622E30" },
        { FLT_MAX, "3.4028234663852886E38" },
        { -FLT_MAX, "-3.4028234663852886E38" },
        { FLT_MIN, "0.0000" },
        { FLT_TRUE_MIN, "0.0000" },
        { -FLT_TRUE_MIN, "0.0000" },
        { 0x1.fffffcp-127f, "0.0000" },
        // Our choice for values no drawing produces.
        { std::numeric_limits<float>::infinity(), "INF" },
        { -std::numeric_limits<float>::infinity(), "-INF" },
        { std::numeric_limits<float>::quiet_NaN(), "NAN" },
    };

    TEST(FormatFixed, WritesFourDecimalsByTheRoundingRule)
    {
        for (const auto& c : FixedCases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(FormatFixed(c.value), c.text);
            EXPECT_EQ(FormatFixedByDigits(c.value), c.text);

            // The appending form writes the same text and stays within FixedMaxChars.
            char buffer[FixedMaxChars + 1];
            std::memset(buffer, '#', sizeof buffer);
            const char* end = AppendFixed(buffer, c.value);
            EXPECT_EQ(std::string(static_cast<const char*>(buffer), end), c.text);
            EXPECT_EQ(buffer[FixedMaxChars], '#');
        }
    }

    TEST(FormatFixed, LongestTextFitsFixedMaxChars)
    {
        EXPECT_EQ(FormatFixed(-0x1.bc16d6p59f).size(), FixedMaxChars);
    }

    // The fast arithmetic against the digit-by-digit rule: values from every binade, everyday
    // drawing coordinates, and the floats on either side of each decimal half 0.00005, 0.00015, ...
    // up to 2.
    TEST(FormatFixed, FastFormEqualsThePlainRule)
    {
        std::mt19937 random(20240611);
        std::uniform_int_distribution<std::uint32_t> bits;
        std::uniform_real_distribution<float> coordinate(-20000.0f, 20000.0f);
        auto check = [](float value) {
            ASSERT_EQ(FormatFixed(value), FormatFixedByDigits(value)) << std::hexfloat << value;
        };
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t pattern = bits(random);
            float value;
            std::memcpy(&value, &pattern, sizeof value);
            check(value);
            check(coordinate(random));
        }
        for (int k = 0; k < 20000; ++k) {
            const float half = static_cast<float>((k + 0.5) / 10000.0);
            for (const float value :
                { std::nextafter(half, 0.0f), half, std::nextafter(half, 3.0f) }) {
                check(value);
                check(-value);
            }
        }
    }

    struct GeneralCase {
        long double value;
        const char* text;
    };

    // Computed by the same Python script: exact values as Fractions (long double values with a
    // 64-bit significand), 18 digits ROUND_HALF_EVEN, then 15 digits ROUND_HALF_UP, then the
    // notation rule.
    const GeneralCase GeneralCases[] = {
        { 0.0L, "0" },
        { -0.0L, "0" },
        { 50.0L, "50" },
        { 1.03125L, "1.03125" },
        { 209.97334003448486328125L, "209.973340034485" },
        { 0.00012L, "0.00012" },
        { 0.0001L, "0.0001" },
        { 0.00001L, "1E-5" },
        { -0.000015L, "-1.5E-5" },
        { 2e15L, "2E15" },
        { static_cast<long double>(1e15 - 0.1), "1E15" },
        { 999999999999999.0L, "999999999999999" },
        { 1000000000000005.0L, "1.00000000000001E15" },
        { 100000000000000.5L, "100000000000001" },
        { 123456789012345678.0L, "1.23456789012346E17" },
        // The two roundings one after the other: ...4995 becomes ...500 at 18 digits (the 18th
        // digit 9 is odd), which then rounds up at 15; ...4985 stays ...498 and rounds down.
        { 1000000000000004995.0L, "1.00000000000001E18" },
        { 1000000000000004985.0L, "1E18" },
        // The largest long double below 0.0001 rounds up to it and is written in fixed notation.
        { 0xd1b71758e219652bp-77L, "0.0001" },
        { 0xaaaaaaaaaaaaaaabp-65L, "0.333333333333333" },
        { -0xaaaaaaaaaaaaaaabp-64L, "-0.666666666666667" },
        // Drawing extents: a 2480 x 3508 picture at 0.08467 mm per pixel.
        { 2480.0L * 0.08467f, "209.981599450111" },
        { 3508.0L * 0.08467f, "297.022359222174" },
        { static_cast<long double>(FLT_MAX), "3.40282346638529E38" },
        { static_cast<long double>(FLT_TRUE_MIN), "1.40129846432482E-45" },
        { LDBL_MAX, "1.18973149535723E4932" },
        { -LDBL_MAX, "-1.18973149535723E4932" },
        { LDBL_TRUE_MIN, "3.64519953188247E-4951" },
        { 0.5L, "0.5" },
        { 0.001L, "0.001" },
        { -123.456L, "-123.456" },
        { std::numeric_limits<long double>::infinity(), "INF" },
        { std::numeric_limits<long double>::quiet_NaN(), "NAN" },
    };

    TEST(FormatGeneral, WritesAtMostFifteenDigitsByTheRoundingRule)
    {
        for (const auto& c : GeneralCases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(FormatGeneral(c.value), c.text);
        }
    }

    // A comma as decimal separator would corrupt every DXF file and split every coordinate line.
    TEST(NumberFormat, IgnoresTheLocale)
    {
        const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
        const char* commaLocale = nullptr;
        // The last two are the Windows C runtime's names of the German settings.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8",
                 "German_Germany.1252", "deu" }) {
            if (std::setlocale(LC_ALL, name)
                && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                commaLocale = name;
                break;
            }
        }
        if (!commaLocale) {
            std::setlocale(LC_ALL, savedLocale.c_str());
            GTEST_SKIP() << "no locale with a decimal comma is installed";
        }
        // mingw's C++ library knows only the "C" locale by name; there the C runtime's locale,
        // which printf follows, is the one set.
        try {
            std::locale::global(std::locale(commaLocale));
        } catch (const std::runtime_error&) {
        }
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);

        const std::string fixed = FormatFixed(-1.03125f);
        const std::string huge = FormatFixed(FLT_MAX);
        const std::string general = FormatGeneral(209.97334003448486328125L);
        const std::string scientific = FormatGeneral(-0.000015L);

        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, savedLocale.c_str());

        ASSERT_STREQ(printed, "1,5") << "the locale did not take effect";
        EXPECT_EQ(fixed, "-1.0313");
        EXPECT_EQ(huge, "3.4028234663852886E38");
        EXPECT_EQ(general, "209.973340034485");
        EXPECT_EQ(scientific, "-1.5E-5");
    }

} // namespace
} // namespace rastrel
