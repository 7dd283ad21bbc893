// The numbers of threads the differential tests run the parallel work on: one (the plain order),
// two, a count that splits nothing evenly, and more threads than most small pictures have bands.
#pragma once

#include <array>

namespace rastrel::test {

inline constexpr std::array<unsigned, 5> ThreadCounts = { 1, 2, 3, 7, 16 };

} // namespace rastrel::test
