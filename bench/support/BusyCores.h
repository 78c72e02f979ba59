#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// `cores` threads spinning at normal priority for as long as this lives: the busy machine a
// learner's other programs make.
class BusyCores {
public:
    explicit BusyCores(int cores) {
        for (int i = 0; i < cores; ++i)
            spinners_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& spinner : spinners_)
            spinner.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};
