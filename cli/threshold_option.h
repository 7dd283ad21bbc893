// The --threshold option: a luminance level 0 to 255, or auto for the level Otsu's method picks
// from each picture; the picture then becomes black and white before the cleanup or the trace.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "app/conversion_input.h"

namespace rastrel::cli {

// Accepts "auto" (in any case) or a whole number from 0 to 255.
CLI::Validator ThresholdValidator();

// What counts as ink by `text` (already validated): exact black when it is empty.
InkThreshold ThresholdOf(const std::string& text);

} // namespace rastrel::cli
