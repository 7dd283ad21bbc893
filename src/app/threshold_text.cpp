/*
 * Converts an ink threshold from text and back. ReadThreshold tries the empty text, then "auto",
 * then digits, and ThresholdText writes the mode's plain form, so "007" comes back as "7".
 */
#include "app/threshold_text.h"

#include <algorithm>
#include <charconv>

namespace rastrel {

std::optional<InkThreshold> ReadThreshold(std::string_view text)
{
    if (text.empty())
        return InkThreshold {};
    if (text.size() == 4 && std::equal(text.begin(), text.end(), "auto", [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        }))
        return InkThreshold { ThresholdMode::Auto };
    // Without this test from_chars would accept a minus sign, and "-5" would pass the upper limit
    // below.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int level = -1;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, level);
    // A number too long for int sets error; "256" parses but exceeds the limit.
    if (error != std::errc {} || at != end || level > 255)
        return std::nullopt;
    return InkThreshold { ThresholdMode::Level, level };
}

std::string ThresholdText(const InkThreshold& threshold)
{
    switch (threshold.Mode) {
    case ThresholdMode::ExactBlack:
        return {};
    case ThresholdMode::Auto:
        return "auto";
    case ThresholdMode::Level:
        break;
    }
    return std::to_string(threshold.Level);
}

} // namespace rastrel
