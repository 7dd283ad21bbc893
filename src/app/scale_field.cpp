#include "app/scale_field.h"

#include "common/extended.h"

#include <cctype>
#include <charconv>
#include <cmath>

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

} // namespace rastrel
