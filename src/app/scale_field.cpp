/*
 * Turns typed text into a single-precision number, shows such a number with five decimals and
 * computes the calculator's scale. Both reading and calculating work in Extended and round once at
 * the end through RoundToSingle. DrawingScaleFactor chains the three steps.
 */
#include "app/scale_field.h"

#include "common/extended.h"
#include "export/number_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace rastrel {
namespace {

    // Rounds to single precision; beyond half a unit above the largest single the rounding gives
    // infinity. The conversion itself is not defined there, so that case is spelled out.
    float RoundToSingle(Extended value)
    {
        // The largest single is 2^128 - 2^104, so half a unit above it is 2^103 more. That exact
        // midpoint already rounds to infinity, hence `>=`.
        const Extended overflow = static_cast<Extended>(std::numeric_limits<float>::max())
            + std::ldexp(static_cast<Extended>(1), 103);
        if (std::fabs(value) >= overflow)
            return value > 0 ? std::numeric_limits<float>::infinity()
                             : -std::numeric_limits<float>::infinity();
        return static_cast<float>(value);
    }

} // namespace

std::optional<float> ReadNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = false;
    // from_chars takes no plus sign, so the sign is removed by hand. The digit test below then
    // refuses a second one, as in "+-5".
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only plain decimal notation: no "inf", "nan" or hexadecimal forms.
    if (text.empty()
        || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    Extended value = 0;
    const auto [end, ec] = std::from_chars(
        text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text must be used up: "12x" stops early and gives nothing.
    if (ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    const float single = RoundToSingle(negative ? -value : value);
    // "1e40" parses but becomes infinity as a single, so it is refused.
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

std::string ShowNumber(float value) { return FormatDecimals(value, 5); }

std::optional<float> CalculateScale(float n, float dpi)
{
    if (dpi == 0)
        return std::nullopt;
    // For n = 100 and dpi = 400 this is 0.25 * 25.4 = 6.35.
    return RoundToSingle(static_cast<Extended>(n) / static_cast<Extended>(dpi) * 25.4L);
}

std::optional<float> DrawingScaleFactor(float n, float dpi)
{
    const std::optional<float> scale = CalculateScale(n, dpi);
    if (!scale)
        return std::nullopt;
    // The detour through text cuts the factor to what the user sees: 1 and 600 give 0.042333...,
    // which comes back as 0.04233. An infinite scale shows as "INF", which ReadNumber refuses.
    return ReadNumber(ShowNumber(*scale));
}

} // namespace rastrel
