// libpng's error and warning callbacks, shared by the PNG reader and writer. The error pointer is
// a plain struct with a `char error[256]` member: the message is kept there and libpng's long jump
// leaves to the caller's setjmp, so no C++ object may live in the frames it crosses.
#pragma once

#include <png.h>

#include <cstdio>

namespace rastrel {

template <typename State> void KeepPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings (an unknown chunk, a wrong checksum in an ancillary chunk) change nothing we read.
inline void IgnorePngWarning(png_structp, png_const_charp) { }

} // namespace rastrel
