#pragma once

#include "selection/WordFile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace selection {

// A word list on its way from a reading thread to the window's store: read and decoded a piece at a
// time into the store's text, with at most two pieces waiting for the window, so the decoded text
// is never held whole beside the store's own copy.
class WordListLoad {
public:
    // On the reading thread: reads the file at `path` (see readWordFile, whose errors it throws)
    // and queues its pieces, calling `pieceWaiting` after each one. Returns when the last piece is
    // queued or the load was cancelled.
    void read(const std::string& path, const std::function<void()>& pieceWaiting);
    // Stops the reading, also where it waits for room to queue a piece. Any thread.
    void cancel();

    // The next piece waiting, if any.
    std::optional<QString> take();
    // Whether every piece of the list has been queued, uncancelled.
    bool complete();
    // Of the whole: the first half for reading the file, the second for decoding it.
    double share() const;

private:
    bool queue(QString piece);

    ReadProgress progress_;
    std::atomic<std::int64_t> decoded_{0};
    std::mutex mutex_;
    std::condition_variable roomLeft_;
    std::deque<QString> pieces_;
    bool complete_ = false;
};

} // namespace selection
