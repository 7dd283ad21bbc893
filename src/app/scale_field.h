// Reading a number typed by the user, as the scale field does: a decimal floating-point number
// with "." as the separator, surrounding blanks allowed, rounded to single precision.
#pragma once

#include <optional>
#include <string_view>

namespace rastrel {

inline constexpr const char* InvalidNumberText = "数値が無効です。";

// The value, or nothing when the text is not a number (or not representable as a float).
std::optional<float> ReadNumber(std::string_view text);

} // namespace rastrel
