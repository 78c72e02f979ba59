#pragma once

#include <functional>
#include <mutex>

namespace sending {

// The learner's key as the keyer is told it: the keyboard's paddles and a key device's, merged.
// A device reports on its own thread, so every change is told under one lock, in order.
class KeyLines {
public:
    explicit KeyLines(std::function<void(int lines)> tell) : tell_(std::move(tell)) {}

    // Any thread. Each returns the merged lines now.
    int setKeyboard(int lines) { return set(keyboard_, lines); }
    int setDevice(int lines) { return set(device_, lines); }
    // Both open, told even when they already were: the sidetone must end.
    void release() {
        const std::lock_guard lock(mutex_);
        keyboard_ = device_ = told_ = 0;
        tell_(0);
    }
    int now() const {
        const std::lock_guard lock(mutex_);
        return told_;
    }

private:
    int set(int& source, int lines) {
        const std::lock_guard lock(mutex_);
        source = lines;
        if ((keyboard_ | device_) != told_) {
            told_ = keyboard_ | device_;
            tell_(told_);
        }
        return told_;
    }

    std::function<void(int)> tell_;
    mutable std::mutex mutex_;
    int keyboard_ = 0;
    int device_ = 0;
    int told_ = 0;
};

} // namespace sending
