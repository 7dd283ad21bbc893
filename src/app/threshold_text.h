// What counts as ink, as text: empty for the picture's exact black, "auto" for the level Otsu's
// method picks, or a luminance level from 0 to 255 in plain decimal digits. The command line's
// --threshold and the desktop program's stored setting both use this form.
#pragma once

#include "app/conversion_input.h"

#include <optional>
#include <string>
#include <string_view>

namespace rastrel {

// "auto" in any case, or decimal digits of a level 0 to 255 (no sign, no blanks); an empty text
// is exact black. Anything else: nothing.
std::optional<InkThreshold> ReadThreshold(std::string_view text);

// The text ReadThreshold reads back: "", "auto" or the level.
std::string ThresholdText(const InkThreshold& threshold);

} // namespace rastrel
