#pragma once

#include <functional>
#include <mutex>

namespace sending {

// The learner's key as the keyer is told it: the keyboard's paddles and a key device's, merged.
// A device reports on its own thread, so every change is told under one lock, in order.
//
// Break-in: a key closed while practice is being keyed is held back until the program has stopped
// that practice its own way (which accounts for what it left unkeyed), then told with whatever
// the key is by then. The keyer would stop the practice by itself, but the program would take the
// send as keyed in full.
class KeyLines {
public:
    explicit KeyLines(std::function<void(int lines)> tell) : tell_(std::move(tell)) {}

    // `practiceKeying` says whether practice is being keyed (any thread); `stopPractice` must
    // stop it on the program's thread and then call resume(). Without them, nothing is held.
    void setBreakIn(std::function<bool()> practiceKeying, std::function<void()> stopPractice) {
        const std::lock_guard lock(mutex_);
        practiceKeying_ = std::move(practiceKeying);
        stopPractice_ = std::move(stopPractice);
    }
    // The practice is stopped: the key is told as it is now.
    void resume() {
        const std::lock_guard lock(mutex_);
        held_ = false;
        tellMerged();
    }

    // Any thread. Each returns the merged lines now.
    int setKeyboard(int lines) { return set(keyboard_, lines); }
    int setDevice(int lines) { return set(device_, lines); }
    // Both open, told even when they already were: the sidetone must end.
    void release() {
        const std::lock_guard lock(mutex_);
        keyboard_ = device_ = told_ = 0;
        held_ = false;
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
        if (held_)
            return told_;
        if (told_ == 0 && (keyboard_ | device_) != 0 && practiceKeying_ && stopPractice_ &&
            practiceKeying_()) {
            held_ = true;
            stopPractice_();
            return told_;
        }
        tellMerged();
        return told_;
    }
    void tellMerged() {
        if ((keyboard_ | device_) != told_) {
            told_ = keyboard_ | device_;
            tell_(told_);
        }
    }

    std::function<void(int)> tell_;
    std::function<bool()> practiceKeying_;
    std::function<void()> stopPractice_;
    bool held_ = false;
    mutable std::mutex mutex_;
    int keyboard_ = 0;
    int device_ = 0;
    int told_ = 0;
};

} // namespace sending
