/*
 * Paces a feed in real time without sound: a worker thread takes one symbol at a time, waits and
 * reports it keyed, until stop() joins it; the feed must outlive that run.
 */
#include "keyer/KeyingEngine.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace brenoxex {
namespace {

// Keys silently: each symbol takes the time of an average character at 20 WPM.
class PacingEngine final : public KeyingEngine {
public:
    int start(KeyingFeed& feed) override {
        feed_ = &feed;
        worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
        return 0;
    }
    void wake() override { woken_.notify_one(); }
    void stop() override {
        worker_.request_stop();
        woken_.notify_one();
        if (worker_.joinable())
            worker_.join();
    }

private:
    void run(std::stop_token stop) {
        using namespace std::chrono_literals;
        while (!stop.stop_requested()) {
            const int symbol = feed_->nextSymbolToKey();
            if (symbol < 0) {
                std::unique_lock lock(mutex_);
                woken_.wait_for(lock, stop, 50ms, [] { return false; });
                continue;
            }
            // At 20 WPM a unit is 1.2 s / 20 = 60 ms, so ten units take 600 ms. A stop request
            // does not cut this sleep short: stop() can block that long.
            std::this_thread::sleep_for(600ms);
            feed_->symbolKeyed(static_cast<std::uint8_t>(symbol));
        }
    }

    KeyingFeed* feed_ = nullptr;
    std::mutex mutex_;
    std::condition_variable_any woken_;
    // Declared last so that it is destroyed, and its thread joined, before the members that thread
    // uses.
    std::jthread worker_;
};

} // namespace

std::unique_ptr<KeyingEngine> makeDefaultEngine() { return std::make_unique<PacingEngine>(); }

} // namespace brenoxex
