// The clock arithmetic every benchmark here shares: seconds since a moment, and the median of
// repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace rastrel::bench {

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace rastrel::bench
