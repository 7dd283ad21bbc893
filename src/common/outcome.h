// The expected outcomes of the long operations, as values that keep their documented numbers.
// Failures that end a command are not outcomes: they leave as Error.
#pragma once

#include <cstdint>

namespace rastrel {

// One conversion, and the cleanup and trace inside it: only Completed lets the drawing be saved.
enum class [[nodiscard]] ConversionResult : std::int32_t {
    Completed = 0,
    NoStorage = 1, // the segment list could not be reset
    NotConvertible = 3, // the loaded picture could not become a raster
    Cancelled = 5, // by the user, or because memory ran out during the trace
};

// One writer: Failed means the writer has already told the user with its own message.
enum class [[nodiscard]] WriterResult : std::int32_t {
    Written = 0,
    Failed = 1,
};

} // namespace rastrel
