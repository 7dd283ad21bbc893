#include "app/scale_field.h"

#include "common/extended.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace rastrel {

std::optional<float> ReadNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = false;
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
    if (ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    const float single = static_cast<float>(negative ? -value : value);
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

namespace {

    constexpr int SignificantDigits = 18;
    constexpr int Decimals = 5;

    // The value rounded to 18 significant digits: the digits, and the decimal exponent of the
    // first one. Single values convert to double exactly, and to_chars rounds the exact value.
    struct Decimal {
        bool negative = false;
        std::string digits;
        int exponent = 0;
    };

    Decimal ToDecimal(float value)
    {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
            std::chars_format::scientific, SignificantDigits - 1);
        const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
        Decimal decimal;
        std::size_t at = 0;
        if (written[at] == '-') {
            decimal.negative = true;
            ++at;
        }
        const std::size_t e = written.find('e');
        for (; at < e; ++at)
            if (written[at] != '.')
                decimal.digits += written[at];
        std::from_chars(written.data() + e + (written[e + 1] == '+' ? 2 : 1),
            written.data() + written.size(), decimal.exponent);
        return decimal;
    }

    std::string Scientific(const Decimal& decimal)
    {
        std::string digits = decimal.digits;
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        std::string text = decimal.negative ? "-" : "";
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        return text + "E" + std::to_string(decimal.exponent);
    }

} // namespace

std::string ShowNumber(float value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const Decimal decimal = ToDecimal(value);
    if (decimal.exponent >= SignificantDigits)
        return Scientific(decimal);

    // The digits of value × 10^5 that the 18 digits give, zeros beyond them.
    const int kept = decimal.exponent + 1 + Decimals;
    auto digitAt = [&](int i) {
        return i >= 0 && i < SignificantDigits ? decimal.digits[static_cast<std::size_t>(i)] : '0';
    };
    std::string scaled;
    for (int i = 0; i < kept; ++i)
        scaled += digitAt(i);
    if (digitAt(kept) >= '5') { // halves away from zero
        int i = static_cast<int>(scaled.size()) - 1;
        for (; i >= 0 && scaled[static_cast<std::size_t>(i)] == '9'; --i)
            scaled[static_cast<std::size_t>(i)] = '0';
        if (i >= 0)
            ++scaled[static_cast<std::size_t>(i)];
        else
            scaled.insert(scaled.begin(), '1');
    }
    if (scaled.find_first_not_of('0') == std::string::npos)
        return "0.00000";
    if (scaled.size() < Decimals + 1)
        scaled.insert(0, Decimals + 1 - scaled.size(), '0');
    const std::size_t point = scaled.size() - Decimals;
    std::string whole = scaled.substr(0, point);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    return (decimal.negative ? "-" : "") + whole + "." + scaled.substr(point);
}

std::optional<float> CalculateScale(float n, float dpi)
{
    if (dpi == 0)
        return std::nullopt;
    const Extended result = static_cast<Extended>(n) / static_cast<Extended>(dpi) * 25.4L;
    // Beyond half a unit above the largest single the rounding gives infinity; the conversion
    // itself is not defined there, so that case is spelled out.
    const Extended overflow = static_cast<Extended>(std::numeric_limits<float>::max())
        + std::ldexp(static_cast<Extended>(1), 103);
    if (std::fabs(result) >= overflow)
        return result > 0 ? std::numeric_limits<float>::infinity()
                          : -std::numeric_limits<float>::infinity();
    return static_cast<float>(result);
}

std::optional<float> DrawingScaleFactor(float n, float dpi)
{
    const std::optional<float> scale = CalculateScale(n, dpi);
    if (!scale)
        return std::nullopt;
    return ReadNumber(ShowNumber(*scale));
}

} // namespace rastrel
