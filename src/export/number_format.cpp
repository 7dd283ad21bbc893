#include "export/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace rastrel {

namespace {

    static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);
    static_assert(std::numeric_limits<long double>::digits <= 64,
        "the exact expansion takes the significand as one 64-bit integer");

    // A finite value as 0.d1d2d3... x 10^Exponent. Digits has no leading and no trailing zeros;
    // it is empty for zero.
    struct Decimal {
        bool Negative = false;
        std::string Digits;
        int Exponent = 0;
    };

    // A big integer in base 10^9, least significant limb first: large enough for the significand of
    // any long double multiplied by the power of 2 or 5 that makes its value a whole number.
    using Limbs = std::vector<std::uint32_t>;
    constexpr std::uint32_t LimbBase = 1'000'000'000;

    void MultiplyLimbs(Limbs& limbs, std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t product = std::uint64_t { limb } * factor + carry;
            limb = static_cast<std::uint32_t>(product % LimbBase);
            carry = product / LimbBase;
        }
        for (; carry != 0; carry /= LimbBase)
            limbs.push_back(static_cast<std::uint32_t>(carry % LimbBase));
    }

    std::string LimbDigits(const Limbs& limbs)
    {
        std::string digits = std::to_string(limbs.back());
        for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
            char group[9];
            std::uint32_t rest = *limb;
            for (int i = 8; i >= 0; --i, rest /= 10)
                group[i] = static_cast<char>('0' + rest % 10);
            digits.append(group, 9);
        }
        return digits;
    }

    void DropTrailingZeros(Decimal& d)
    {
        const auto last = d.Digits.find_last_not_of('0');
        d.Digits.resize(last == std::string::npos ? 0 : last + 1);
    }

    // Every finite binary value m x 2^e is a terminating decimal: m x 2^e for e >= 0, and
    // m x 5^-e / 10^-e for e < 0.
    Decimal ExactDecimal(long double value)
    {
        Decimal d;
        d.Negative = std::signbit(value);
        if (value == 0)
            return d;

        int binaryExponent = 0;
        const long double fraction = std::frexp(std::fabs(value), &binaryExponent);
        auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        int exponent = binaryExponent - 64;
        for (; (significand & 1) == 0; significand >>= 1)
            ++exponent;

        Limbs limbs;
        for (; significand != 0; significand /= LimbBase)
            limbs.push_back(static_cast<std::uint32_t>(significand % LimbBase));
        for (int twos = exponent; twos > 0; twos -= 31)
            MultiplyLimbs(limbs, std::uint32_t { 1 } << std::min(twos, 31));
        constexpr std::uint32_t FivePowers[] = { 1, 5, 25, 125, 625, 3125, 15625, 78125, 390625,
            1953125, 9765625, 48828125, 244140625, 1220703125 };
        for (int fives = -exponent; fives > 0; fives -= 13)
            MultiplyLimbs(limbs, FivePowers[std::min(fives, 13)]);

        d.Digits = LimbDigits(limbs);
        d.Exponent = static_cast<int>(d.Digits.size()) + std::min(exponent, 0);
        DropTrailingZeros(d);
        return d;
    }

    enum class Tie { ToEven, AwayFromZero };

    // Keeps the first `keep` significant digits. With keep <= 0 the cut falls left of d1: below the
    // first digit there is only an implicit leading zero, which is even.
    void RoundDigits(Decimal& d, int keep, Tie tie)
    {
        const int count = static_cast<int>(d.Digits.size());
        if (keep >= count)
            return;
        if (keep < 0) {
            d.Digits.clear();
            return;
        }
        const char first = d.Digits[keep];
        bool up = first > '5';
        if (first == '5') {
            const bool beyondHalf
                = keep + 1 < count; // no trailing zeros, so any further digit is > 0
            const bool oddBefore = keep > 0 && (d.Digits[keep - 1] - '0') % 2 == 1;
            up = beyondHalf || tie == Tie::AwayFromZero || oddBefore;
        }
        d.Digits.resize(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && d.Digits[i] == '9'; --i)
                d.Digits[i] = '0';
            if (i >= 0)
                ++d.Digits[i];
            else {
                d.Digits.insert(d.Digits.begin(), '1');
                ++d.Exponent;
            }
        }
        DropTrailingZeros(d);
    }

    char DigitAt(const Decimal& d, int i)
    {
        return i >= 0 && i < static_cast<int>(d.Digits.size()) ? d.Digits[i] : '0';
    }

    std::string FixedText(const Decimal& d, int decimals)
    {
        if (d.Digits.empty())
            return "0." + std::string(static_cast<std::size_t>(decimals), '0');
        std::string text = d.Negative ? "-" : "";
        if (d.Exponent <= 0)
            text += '0';
        for (int i = 0; i < d.Exponent; ++i)
            text += DigitAt(d, i);
        text += '.';
        for (int i = d.Exponent; i < d.Exponent + decimals; ++i)
            text += DigitAt(d, i);
        return text;
    }

    // Fixed notation from E = -3 up to E = precision, scientific beyond.
    std::string GeneralText(const Decimal& d, int precision)
    {
        if (d.Digits.empty())
            return "0";
        std::string text = d.Negative ? "-" : "";
        const int count = static_cast<int>(d.Digits.size());
        const int e = d.Exponent;
        if (e >= -3 && e <= precision) {
            if (e <= 0)
                text += "0." + std::string(-e, '0') + d.Digits;
            else {
                for (int i = 0; i < e; ++i)
                    text += DigitAt(d, i);
                if (count > e)
                    text += '.' + d.Digits.substr(e);
            }
            return text;
        }
        text += d.Digits[0];
        if (count > 1)
            text += '.' + d.Digits.substr(1);
        char exponent[12];
        const auto end = std::to_chars(exponent, exponent + sizeof exponent, e - 1).ptr;
        return text + 'E' + std::string(exponent, end);
    }

    bool NonFiniteText(long double value, std::string& text)
    {
        if (std::isnan(value))
            text = "NAN";
        else if (std::isinf(value))
            text = value < 0 ? "-INF" : "INF";
        else
            return false;
        return true;
    }

    std::string GeneralWithPrecision(long double value, int precision)
    {
        std::string text;
        if (NonFiniteText(value, text))
            return text;
        Decimal d = ExactDecimal(value);
        RoundDigits(d, 18, Tie::ToEven);
        RoundDigits(d, precision, Tie::AwayFromZero);
        return GeneralText(d, precision);
    }

    constexpr char DigitPairs[]
        = "00010203040506070809101112131415161718192021222324252627282930313233"
          "34353637383940414243444546474849505152535455565758596061626364656667"
          "6869707172737475767778798081828384858687888990919293949596979899";

} // namespace

std::string FormatGeneral(long double value) { return GeneralWithPrecision(value, 15); }

std::string FormatDecimals(float value, int decimals)
{
    std::string text;
    if (NonFiniteText(value, text))
        return text;
    if (std::fabs(static_cast<long double>(value)) >= 1e18L)
        return GeneralWithPrecision(value, 18);
    Decimal d = ExactDecimal(value);
    RoundDigits(d, 18, Tie::ToEven);
    RoundDigits(d, d.Exponent + decimals, Tie::AwayFromZero);
    return FixedText(d, decimals);
}

std::string FormatFixedByDigits(float value) { return FormatDecimals(value, 4); }

// Below 10^18 the result is the exact value times 10^4 rounded to a whole number, halves away from
// zero. The rounding to 18 significant digits that the rule applies first never changes it: a
// float m x 2^e (m < 2^24) that is not exactly on a boundary (k + 1/2) x 10^-4 lies at least
// min(2^e, 2^-5) / 625 away from it, which is more than |v| x 10^-11 or 5 x 10^-5, while half a
// unit of the 18th digit is at most |v| x 5 x 10^-18; from 2^24 on every float is a whole number.
// The product of a 24-bit and a 14-bit significand is exact in a double.
namespace {

    // The digits of a number below 10^8, two at a time from the right: drawing coordinates are
    // almost always this small, and this is the hot spot of the DXF writer.
    char* AppendSmallWhole(char* out, std::uint32_t v)
    {
        char digits[8];
        char* p = digits + sizeof digits;
        while (v >= 100) {
            p -= 2;
            std::memcpy(p, DigitPairs + 2 * (v % 100), 2);
            v /= 100;
        }
        if (v >= 10) {
            p -= 2;
            std::memcpy(p, DigitPairs + 2 * v, 2);
        } else {
            *--p = static_cast<char>('0' + v);
        }
        const auto n = static_cast<std::size_t>(digits + sizeof digits - p);
        std::memcpy(out, p, n);
        return out + n;
    }

} // namespace

char* AppendFixed(char* out, float value)
{
    const float magnitude = std::fabs(value);
    if (!(static_cast<double>(magnitude) < 1e18)) {
        const std::string text = FormatFixedByDigits(value);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    std::uint64_t whole = 0;
    std::uint32_t tenThousandths = 0;
    if (magnitude >= 0x1p24f) // every float from 2^24 on is a whole number
        whole = static_cast<std::uint64_t>(magnitude);
    else {
        const double scaled = static_cast<double>(magnitude) * 10000.0;
        auto units = static_cast<std::uint64_t>(scaled);
        if (scaled - static_cast<double>(units) >= 0.5)
            ++units;
        whole = units / 10000;
        tenThousandths = static_cast<std::uint32_t>(units % 10000);
    }

    if (whole == 0 && tenThousandths == 0) {
        std::memcpy(out, "0.0000", 6);
        return out + 6;
    }
    if (std::signbit(value))
        *out++ = '-';
    out = whole < 100'000'000 ? AppendSmallWhole(out, static_cast<std::uint32_t>(whole))
                              : std::to_chars(out, out + 20, whole).ptr;
    *out++ = '.';
    std::memcpy(out, DigitPairs + 2 * (tenThousandths / 100), 2);
    std::memcpy(out + 2, DigitPairs + 2 * (tenThousandths % 100), 2);
    return out + 4;
}

std::string FormatFixed(float value)
{
    char text[FixedMaxChars];
    return std::string(text, AppendFixed(text, value));
}

} // namespace rastrel
