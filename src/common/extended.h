// The extended-precision arithmetic that some results depend on: the x87 80-bit format, 64-bit
// mantissa. Every computation that must round as that format does goes through this one type.
#pragma once

#include <cfloat>

namespace rastrel {

using Extended = long double;
static_assert(LDBL_MANT_DIG == 64,
    "this compiler's long double is not the x87 extended format; supply an Extended type "
    "with a 64-bit mantissa before building here");

} // namespace rastrel
