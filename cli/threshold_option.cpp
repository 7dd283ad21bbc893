#include "threshold_option.h"

#include "app/conversion_input.h"

#include <charconv>

namespace rastrel::cli {
namespace {

    bool IsAuto(const std::string& text)
    {
        return text.size() == 4 && std::equal(text.begin(), text.end(), "auto", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    }

    std::optional<int> Level(const std::string& text)
    {
        int value = -1;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc {} || at != end || value < 0 || value > 255)
            return std::nullopt;
        return value;
    }

} // namespace

CLI::Validator ThresholdValidator()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (IsAuto(text) || Level(text))
                return {};
            return "Value " + text + " is neither auto nor a whole number from 0 to 255";
        },
        "");
}

InkThreshold ThresholdOf(const std::string& text)
{
    if (text.empty())
        return {};
    if (IsAuto(text))
        return { ThresholdMode::Auto };
    return { ThresholdMode::Level, *Level(text) };
}

} // namespace rastrel::cli
