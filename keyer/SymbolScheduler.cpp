#include "keyer/SymbolScheduler.h"

#include "keyer/MorseTable.h"

#include <algorithm>

namespace brenoxex {

namespace {

// A flood of line breaks or unknown codes is taken in portions, so that it cannot hold up the
// sound.
constexpr int kMostTakesAtOnce = 4096;

} // namespace

SymbolScheduler::SymbolScheduler(int sampleRate, KeyingFeed& feed, StartHook onStart)
    : feed_(feed), onStart_(std::move(onStart)), renderer_(sampleRate) {}

bool SymbolScheduler::dueNow() const {
    const std::uint64_t now = renderer_.renderedSamples();
    return now >= heldUntil_ && now >= renderer_.nextSymbolDue(feed_.keyerSettings());
}

std::uint64_t SymbolScheduler::takeDue() {
    if (renderer_.renderedSamples() < heldUntil_)
        return heldUntil_;
    for (int taken = 0; taken < kMostTakesAtOnce; ++taken) {
        const KeyerSettings settings = feed_.keyerSettings();
        const std::uint64_t due = renderer_.nextSymbolDue(settings);
        if (renderer_.renderedSamples() < due)
            return due;
        // Set before the look: a put that finds it set knows the buffer may have been empty.
        hungry_.store(true);
        const int next = feed_.nextSymbolToKey();
        if (next < 0)
            return kNever;
        hungry_.store(false);
        take(static_cast<std::uint8_t>(next), settings);
    }
    return renderer_.renderedSamples();
}

void SymbolScheduler::take(std::uint8_t symbol, const KeyerSettings& settings) {
    std::uint64_t reportAt = 0;
    if (renderer_.append(symbol, settings)) {
        const MorseRenderer::SymbolSamples placed = renderer_.lastAppended();
        reportAt = morse::kindOf(symbol) == morse::Kind::WordSpace ? placed.first : placed.soundEnd;
        if (onStart_)
            onStart_(symbol, placed.first);
    } else if (morse::kindOf(symbol) == morse::Kind::LineBreak) {
        reportAt = renderer_.renderedSamples();
    } else {
        return; // nothing was sent
    }
    if (!inFlight_.empty())
        reportAt = std::max(reportAt, inFlight_.back().reportAt);
    inFlight_.push_back({symbol, reportAt});
}

std::size_t SymbolScheduler::renderUntilDue(std::span<float> out) {
    const std::uint64_t due = takeDue();
    const std::uint64_t now = renderer_.renderedSamples();
    std::size_t count = out.size();
    if (due > now && due - now < count)
        count = static_cast<std::size_t>(due - now);
    renderer_.render(out.first(count));
    return count;
}

void SymbolScheduler::render(std::span<float> out) {
    for (std::size_t done = 0; done < out.size();)
        done += renderUntilDue(out.subspan(done));
}

void SymbolScheduler::reportHeard(std::uint64_t heardNow) {
    heard_ = std::max(heard_, heardNow);
    while (!inFlight_.empty() && inFlight_.front().reportAt <= heard_) {
        feed_.symbolKeyed(inFlight_.front().symbol);
        inFlight_.pop_front();
    }
}

std::uint64_t SymbolScheduler::nextReport() const {
    std::uint64_t next = inFlight_.empty() ? kNever : inFlight_.front().reportAt;
    if (heard_ < quietFrom_)
        next = std::min(next, quietFrom_);
    return next;
}

bool SymbolScheduler::keying() const { return !inFlight_.empty() || heard_ < quietFrom_; }

bool SymbolScheduler::stop() {
    const bool waiting = feed_.discardWaiting();
    const bool sounding = !inFlight_.empty();
    const std::uint64_t end = renderer_.stopAtNextBoundary();
    quietFrom_ = end;
    // A symbol whose last mark is the one falling now still ends as keyed; the rest never will.
    while (!inFlight_.empty() && inFlight_.back().reportAt > end)
        inFlight_.pop_back();
    return waiting || sounding;
}

bool SymbolScheduler::rewindTo(std::uint64_t sample) {
    if (!renderer_.rewindTo(sample))
        return false;
    // What was to end in the silence taken back ends where it begins again.
    const std::uint64_t now = std::max(sample, heard_);
    for (InFlight& symbol : inFlight_)
        symbol.reportAt = std::min(symbol.reportAt, now);
    quietFrom_ = std::min(quietFrom_, now);
    return true;
}

} // namespace brenoxex
