#include "keyer/LearnerKey.h"

#include "keyer/Conditions.h"

#include <algorithm>

namespace brenoxex {

namespace {

// A decoder tells a word space from the silence after it: at 5 WPM and a slow fist, seven units
// and some; after this much silence nothing is left to tell.
constexpr double kLongestTellingSeconds = 5;

} // namespace

LearnerKey::LearnerKey(int sampleRate)
    : sampleRate_(sampleRate), paddle_(sampleRate, KeyMode::Straight, KeyerSettings{}.keyWpm),
      decoder_(sampleRate), sidetone_(sampleRate), mode_(KeyerSettings{}.keyMode),
      wpm_(KeyerSettings{}.keyWpm) {}

bool LearnerKey::setLines(int lines, std::uint64_t at) {
    lines &= kDitLine | kDahLine;
    const bool closes = (lines & ~lines_) != 0;
    // A change heard only after the block it fell in was rendered comes late, and every change
    // after it comes as late, so that marks and spaces keep their lengths (a short tap would
    // otherwise shrink to nothing). The delay is let go only after a pause, where it shortens
    // nothing a decoder reads.
    const std::uint64_t needed = rendered_ > at ? rendered_ - at : 0;
    const bool afterPause =
        lines_ == 0 && at - std::min(at, lastChange_) >= static_cast<std::uint64_t>(sampleRate_);
    lateBy_ = std::max(needed, afterPause ? 0 : lateBy_);
    lastChange_ = at;
    lines_ = lines;
    at = std::max(at + lateBy_, rendered_);
    if (!pending_.empty())
        at = std::max(at, pending_.back().at);
    pending_.push_back({lines, at});
    return closes;
}

void LearnerKey::takeSettings(const KeyerSettings& settings) {
    if (settings.keyMode != mode_) {
        mode_ = settings.keyMode;
        paddle_.setMode(static_cast<KeyMode>(static_cast<int>(mode_)));
    }
    if (settings.keyWpm != wpm_) {
        wpm_ = settings.keyWpm;
        paddle_.setWpm(wpm_);
    }
    // A paddle keyer's unit is known exactly; a straight key's is the decoder's to find.
    if (paddle_.mode() != KeyMode::Straight)
        decoder_.setUnit(1.2 / wpm_ * sampleRate_);
}

void LearnerKey::render(std::span<float> out, const KeyerSettings& settings) {
    takeSettings(settings);
    const std::uint64_t start = rendered_;
    const std::uint64_t end = start + out.size();
    std::size_t change = 0;
    for (; change < pending_.size() && pending_[change].at < end; ++change) {
        const Change& next = pending_[change];
        renderUntil(next.at, out.subspan(static_cast<std::size_t>(rendered_ - start)), settings);
        paddle_.setLines(next.lines, next.at);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(change));
    renderUntil(end, out.subspan(static_cast<std::size_t>(rendered_ - start)), settings);
    decoder_.silenceUntil(end);
}

// `out` starts at rendered_.
void LearnerKey::renderUntil(std::uint64_t until, std::span<float> out,
                             const KeyerSettings& settings) {
    const std::uint64_t start = rendered_;
    const float level = kCleanLevel; // as loud as the practice keying, clean
    auto soundUpTo = [&](std::uint64_t sample) {
        if (sample <= rendered_)
            return;
        sidetone_.render(out.subspan(static_cast<std::size_t>(rendered_ - start),
                                     static_cast<std::size_t>(sample - rendered_)),
                         level);
        rendered_ = sample;
    };
    for (const KeyEdge& edge : paddle_.edgesUntil(until)) {
        soundUpTo(edge.sample);
        sidetone_.setKey(edge.down, settings.toneHz, settings.riseMs);
        const std::uint64_t at = std::max(edge.sample, rendered_);
        if (edge.down)
            decoder_.keyDown(at);
        else
            decoder_.keyUp(at);
        lastEdge_ = at;
        everKeyed_ = true;
    }
    soundUpTo(until);
}

bool LearnerKey::active() const {
    if (lines_ != 0 || !pending_.empty() || paddle_.down() ||
        paddle_.nextEdge() != PaddleKeyer::kNever || !sidetone_.silent())
        return true;
    return everKeyed_ &&
           rendered_ - lastEdge_ < static_cast<std::uint64_t>(kLongestTellingSeconds * sampleRate_);
}

} // namespace brenoxex
