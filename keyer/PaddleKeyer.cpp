#include "keyer/PaddleKeyer.h"

#include <algorithm>
#include <cmath>

namespace brenoxex {

PaddleKeyer::PaddleKeyer(int sampleRate, KeyMode mode, double wpm)
    : sampleRate_(std::max(sampleRate, 1)), mode_(mode), wpm_(20) {
    setWpm(wpm);
    machine_.active = mode;
}

void PaddleKeyer::setMode(KeyMode mode) {
    mode_ = mode;
    // Idle with the key up there is nothing to finish: the lines from here on key the new way.
    if (machine_.phase == Phase::Idle && !machine_.down)
        machine_.active = mode;
}

void PaddleKeyer::setWpm(double wpm) {
    if (std::isfinite(wpm) && wpm > 0)
        wpm_ = wpm;
}

KeyMode PaddleKeyer::mode() const { return mode_; }

std::uint64_t PaddleKeyer::unitSamples() const {
    const auto unit = std::llround(sampleRate_ * 1.2 / wpm_);
    return static_cast<std::uint64_t>(std::max<long long>(unit, 1));
}

void PaddleKeyer::setLines(int lines, std::uint64_t at) {
    lines &= kDitLine | kDahLine;
    at = std::max(at, covered_);
    if (!pending_.empty() && pending_.back().at >= at) {
        pending_.back().lines = lines; // two changes in one sample: the later one holds
        return;
    }
    pending_.push_back({at, lines});
}

std::vector<KeyEdge> PaddleKeyer::edgesUntil(std::uint64_t until) {
    std::vector<KeyEdge> edges;
    if (until <= covered_)
        return edges;
    std::size_t next = 0;
    run(machine_, next, until, [&](KeyEdge edge) { edges.push_back(edge); });
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next));
    covered_ = until;
    return edges;
}

std::uint64_t PaddleKeyer::nextEdge() const {
    Machine ahead = machine_;
    std::size_t next = 0;
    std::uint64_t first = kNever;
    // The first edge lowers the limit to itself, which ends the run.
    run(ahead, next, first, [&](KeyEdge edge) { first = std::min(first, edge.sample); });
    return first;
}

bool PaddleKeyer::down() const { return machine_.down; }

void PaddleKeyer::reset(std::uint64_t at) {
    at = std::max(at, covered_);
    Machine fresh;
    fresh.active = mode_;
    fresh.lines = machine_.lines;
    while (!pending_.empty() && pending_.front().at <= at) {
        fresh.lines = pending_.front().lines;
        pending_.pop_front();
    }
    fresh.down = machine_.down;
    if (fresh.down)
        fresh.idleEventAt = at;
    machine_ = fresh;
}

template <typename Emit>
void PaddleKeyer::run(Machine& machine, std::size_t& next, const std::uint64_t& until,
                      Emit&& emit) const {
    for (;;) {
        const std::uint64_t lineAt = next < pending_.size() ? pending_[next].at : kNever;
        const bool idle = machine.phase == Phase::Idle;
        const std::uint64_t ownAt = idle ? machine.idleEventAt : machine.phaseEnd;
        // A change of the lines at the end of a space still counts for the next element; an
        // idle event (a reset's release) comes before the lines from its sample on.
        const bool linesFirst = idle ? lineAt < ownAt : lineAt <= ownAt;
        const std::uint64_t at = linesFirst ? lineAt : ownAt;
        if (at >= until)
            return;
        if (linesFirst) {
            changeLines(machine, pending_[next].lines, lineAt, emit);
            ++next;
        } else if (idle) {
            machine.idleEventAt = kNever;
            if (machine.down) {
                machine.down = false;
                emit(KeyEdge{at, false});
            }
        } else {
            endPhase(machine, emit);
        }
    }
}

template <typename Emit>
void PaddleKeyer::changeLines(Machine& machine, int lines, std::uint64_t at, Emit&& emit) const {
    const int pressed = lines & ~machine.lines;
    machine.lines = lines;
    if (machine.active == KeyMode::Straight) {
        const bool closed = (lines & kDitLine) != 0;
        if (closed != machine.down) {
            machine.down = closed;
            emit(KeyEdge{at, closed});
        }
        if (!machine.down)
            machine.active = mode_;
        return;
    }
    // Both closed in one sample count as the dit first.
    if (pressed & kDitLine)
        machine.lastPressed = kDitLine;
    if (pressed & kDahLine)
        machine.lastPressed = kDahLine;
    if (machine.phase == Phase::Idle) {
        decide(machine, at, emit);
        return;
    }
    // A paddle closed during an element or its space is keyed after it, even if let go again.
    machine.ditMemory |= (pressed & kDitLine) != 0;
    machine.dahMemory |= (pressed & kDahLine) != 0;
}

template <typename Emit>
void PaddleKeyer::decide(Machine& machine, std::uint64_t at, Emit&& emit) const {
    machine.active = mode_;
    const bool dit = machine.ditMemory || (machine.lines & kDitLine);
    const bool dah = machine.dahMemory || (machine.lines & kDahLine);
    Element next = Element::None;
    if (machine.active == KeyMode::Straight) {
        next = Element::None;
    } else if (dit && dah) {
        if (machine.active == KeyMode::Ultimatic)
            next = machine.lastPressed == kDahLine ? Element::Dah : Element::Dit;
        else // iambic: alternate, starting with the dit
            next = machine.element == Element::Dit ? Element::Dah : Element::Dit;
    } else if (dit) {
        next = Element::Dit;
    } else if (dah) {
        next = Element::Dah;
    }
    machine.element = next;
    if (next == Element::None) {
        machine.phase = Phase::Idle;
        machine.phaseEnd = kNever;
        machine.ditMemory = machine.dahMemory = false;
        if (machine.active == KeyMode::Straight && (machine.lines & kDitLine)) {
            machine.down = true;
            emit(KeyEdge{at, true});
        }
        return;
    }
    machine.unit = unitSamples();
    machine.phase = Phase::Mark;
    machine.phaseEnd = at + machine.unit * (next == Element::Dah ? 3 : 1);
    const bool isDit = next == Element::Dit;
    (isDit ? machine.ditMemory : machine.dahMemory) = false;
    // Mode B remembers the other paddle held as the element starts: a squeeze let go during
    // the element still adds the opposite one.
    const int other = isDit ? kDahLine : kDitLine;
    if (machine.active == KeyMode::IambicB && (machine.lines & other))
        (isDit ? machine.dahMemory : machine.ditMemory) = true;
    machine.down = true;
    emit(KeyEdge{at, true});
}

template <typename Emit> void PaddleKeyer::endPhase(Machine& machine, Emit&& emit) const {
    const std::uint64_t at = machine.phaseEnd;
    if (machine.phase == Phase::Mark) {
        machine.phase = Phase::Space;
        machine.phaseEnd = at + machine.unit;
        machine.down = false;
        emit(KeyEdge{at, false});
        return;
    }
    decide(machine, at, emit);
}

} // namespace brenoxex
