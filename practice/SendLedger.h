#pragma once

#include <cstdint>
#include <vector>

namespace practice {

// What the sends since the keyer last fell idle put into it, so that a Stop can tell how much of
// the practice they handed on was never keyed: the opener and end sign around it are not
// practice.
class SendLedger {
public:
    // A send put `put` symbols; the practice it handed on is `practiceLength` of them, starting
    // `practiceOffset` symbols in.
    void add(std::uint64_t put, std::uint64_t practiceOffset, std::uint64_t practiceLength);
    void clear() { sends_.clear(); }

    // Of the practice handed on, how many symbols lie among the last `unkeyed` symbols put.
    std::uint64_t unkeyedPractice(std::uint64_t unkeyed) const;

private:
    struct Send {
        std::uint64_t put;
        std::uint64_t practiceOffset;
        std::uint64_t practiceLength;
    };
    std::vector<Send> sends_;
};

} // namespace practice
