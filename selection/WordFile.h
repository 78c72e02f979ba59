#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace selection {

// How far a read has come, shared with the thread that shows it.
struct ReadProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> cancelled{false};
};

// The bytes of the word list file at `path`, read as it stood when opened (a file still growing
// is read up to the size it had then). Throws std::runtime_error naming the file when it cannot
// be opened or read, is not a regular file (a FIFO, a device, a folder, a link to one of them) or
// is larger than kMaxWordListBytes. Returns nothing when `progress.cancelled` was set. Never
// blocks on a FIFO or device: those are refused before any read.
std::optional<std::string> readWordFile(const std::string& path, ReadProgress& progress);

} // namespace selection
