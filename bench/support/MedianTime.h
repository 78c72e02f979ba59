#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// The median of a few runs of `work`, in milliseconds: steadier than one run on a shared machine.
inline double medianMs(const std::function<void()>& work, int runs = 5) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
