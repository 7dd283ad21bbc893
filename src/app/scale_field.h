// The scale factor as the user sees it: reading a number typed into the scale field (a decimal
// floating-point number with "." as the separator, surrounding blanks allowed, rounded to single
// precision), showing a number with five decimals, and the calculator's arithmetic that derives
// millimetres per pixel from a drawing scale 1/N and a scanner resolution in dots per inch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rastrel {

inline constexpr const char* InvalidNumberText = "数値が無効です。";

// The value, or nothing when the text is not a number (or not representable as a float).
std::optional<float> ReadNumber(std::string_view text);

// Five decimals, "." as the separator, as results are shown: the value's exact binary value is
// first rounded to 18 significant digits, and that decimal is then rounded half away from zero
// (0.015625 shows 0.01563). A result that rounds to zero shows "0.00000" without a sign. Values
// of 10^18 and more show as the 18 digits in scientific form ("1.00000001504746622E30");
// infinities and NaN show "INF", "-INF" and "NAN".
std::string ShowNumber(float value);

// N ÷ dpi × 25.4, the division first, in extended precision from the two single values, rounded
// to single precision; nothing when dpi is 0.
std::optional<float> CalculateScale(float n, float dpi);

// The scale factor the calculator and the scale field give together: the result shown with
// ShowNumber and read back with ReadNumber. Nothing when dpi is 0 or the shown text does not
// read as a number.
std::optional<float> DrawingScaleFactor(float n, float dpi);

} // namespace rastrel
