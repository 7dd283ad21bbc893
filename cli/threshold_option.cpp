#include "threshold_option.h"

#include "app/threshold_text.h"

namespace rastrel::cli {

CLI::Validator ThresholdValidator()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // An empty text would mean exact black, which is what leaving the option out gives.
            if (!text.empty() && ReadThreshold(text))
                return {};
            return "Value " + text + " is neither auto nor a whole number from 0 to 255";
        },
        "");
}

InkThreshold ThresholdOf(const std::string& text)
{
    return ReadThreshold(text).value_or(InkThreshold {});
}

} // namespace rastrel::cli
