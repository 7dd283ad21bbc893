// The two number formats of the output files: FormatFixed writes a single-precision value with
// exactly four decimals, FormatGeneral an extended-precision value with at most 15 significant
// digits. Both always write "." and never consult the locale, so a file reads the same anywhere.
#pragma once

#include <cstddef>
#include <string>

namespace rastrel {

// The single-precision product of a coordinate and the scale factor, as every writer formats it:
// the product of two floats is exact in a double, so this rounds once.
inline float ScaledCoordinate(float coordinate, float scaleFactor)
{
    return static_cast<float>(static_cast<double>(coordinate) * scaleFactor);
}

// The longest text of FormatFixed: "-", 18 integer digits, ".", four decimals.
inline constexpr std::size_t FixedMaxChars = 24;

// The exact value rounded to 18 significant digits (ties to even), then cut after the fourth
// decimal with halves away from zero: "-1.0313" for -1.03125, "0.0000" for anything that ends up
// zero (never "-0.0000"). A magnitude of 10^18 or more is written in the style of FormatGeneral
// with 18 significant digits ("1.00000005302622618E18"); infinities and NaN as "INF", "-INF",
// "NAN".
std::string FormatFixed(float value);

// The text of FormatFixed written at `out`, which must have room for FixedMaxChars characters;
// returns the end of the text. No allocation for magnitudes below 10^18.
char* AppendFixed(char* out, float value);

// The exact value rounded to 18 significant digits (ties to even), then to 15 with halves away
// from zero, trailing zeros dropped. Fixed notation when the decimal exponent E of 0.d1d2... x 10^E
// lies in -3 .. 15 ("209.973340034485", "0.0001", "50"), otherwise scientific ("1.5E-5", "2E15").
// Zero of either sign is "0"; infinities and NaN as in FormatFixed.
std::string FormatGeneral(long double value);

// The rule of FormatFixed with another number of decimals: the exact value rounded to 18
// significant digits (ties to even), then cut after `decimals` decimals with halves away from
// zero; zero without a sign; 10^18 and more, infinities and NaN as FormatFixed writes them.
// Computed digit by digit from the complete decimal expansion.
std::string FormatDecimals(float value, int decimals);

// FormatFixed computed the plain way, from the complete decimal expansion of the value, digit by
// digit. Slow; it is the reference the fast arithmetic of FormatFixed is held against.
std::string FormatFixedByDigits(float value);

} // namespace rastrel
