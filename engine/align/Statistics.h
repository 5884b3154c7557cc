#pragma once

// Small statistics for the alignment's files.

#include <algorithm>
#include <cmath>
#include <vector>

namespace Statistics {

// The q-quantile (0..1) of the values, by rank; the vector is reordered. NaN when empty.
inline double Percentile(std::vector<double>& values, double q)
{
    if (values.empty())
        return std::nan("");
    const size_t k = std::min(values.size() - 1, size_t(std::max(0.0, q * double(values.size() - 1) + 0.5)));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

} // namespace Statistics
