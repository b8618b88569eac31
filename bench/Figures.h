// What the benchmarks print their figures with: the median of samples, and a row of
// ratios with their median and range.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace quorvel::bench {

// The middle sample; of an even number, the mean of the two in the middle.
inline double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Prints " r1 r2 ...  (median m, low to high)" for ratios in the order they were taken,
// without a line break; nothing when there are none.
inline void PrintSpread(const std::vector<double>& ratios) {
    if (ratios.empty()) {
        return;
    }
    for (const double r : ratios) {
        std::printf(" %.2f", r);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  (median %.2f, %.2f to %.2f)", Median(ratios), *low, *high);
}

} // namespace quorvel::bench
