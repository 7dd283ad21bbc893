// The --threshold option: a luminance level 0 to 255, or auto for the level Otsu's method picks
// from each picture; the picture then becomes black and white before the cleanup or the trace.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace rastrel {
class Drawing;
}

namespace rastrel::cli {

// Accepts "auto" (in any case) or a whole number from 0 to 255.
CLI::Validator ThresholdValidator();

// Makes `drawing` threshold the picture it reads as `text` (already validated) says; nothing
// when `text` is empty. With auto, the level chosen for the picture is stored in `chosen`, which
// must outlive the conversion.
void SetThreshold(Drawing& drawing, const std::string& text, std::optional<int>& chosen);

} // namespace rastrel::cli
