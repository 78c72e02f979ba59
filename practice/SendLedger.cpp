#include "practice/SendLedger.h"

#include <algorithm>

namespace practice {

void SendLedger::add(std::uint64_t put, std::uint64_t practiceOffset,
                     std::uint64_t practiceLength) {
    sends_.push_back({put, practiceOffset, practiceLength});
}

std::uint64_t SendLedger::unkeyedPractice(std::uint64_t unkeyed) const {
    std::uint64_t practice = 0;
    for (auto send = sends_.rbegin(); send != sends_.rend() && unkeyed > 0; ++send) {
        // The unkeyed tail of this send, and of it what lies before the end of its practice.
        const std::uint64_t tail = std::min(unkeyed, send->put);
        const std::uint64_t practiceEnd = send->practiceOffset + send->practiceLength;
        const std::uint64_t tailStart = send->put - tail;
        if (tailStart < practiceEnd)
            practice += practiceEnd - std::max(tailStart, send->practiceOffset);
        unkeyed -= tail;
    }
    return practice;
}

} // namespace practice
