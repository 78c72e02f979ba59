#include "keyer/FistDecoder.h"

#include "keyer/MorseTable.h"

#include <algorithm>
#include <cmath>

namespace brenoxex {
namespace {

// In units: a mark this long or longer is a dah, a space a character's end; the word's end lies
// halfway (by ratio) between a character space of 3 and a word space of 7.
constexpr double kDahFrom = 2.0;
constexpr double kCharacterSpaceFrom = 2.0;
constexpr double kWordSpaceFrom = 4.6;
// How far each element read moves the unit: about the last five elements count.
constexpr double kLearnRate = 0.2;
// Two groups of marks this far apart (by ratio of their means) are dits and dahs.
constexpr double kDitsAndDahsApart = 1.8;
// Marks of one length only, this many: take them for dits or dahs by the expected speed.
constexpr std::size_t kMarksBeforeGuessing = 8;
// After a pause this long a learner may go on at quite another speed: it is found again as at
// the start, with the speed so far as the guess.
constexpr double kPauseUnits = 15;
// Longer patterns are no character; keying on does not grow it.
constexpr std::size_t kLongestPattern = 12;

double unitOfWpm(int sampleRate, double wpm) {
    return sampleRate * 1.2 / (std::isfinite(wpm) && wpm > 0 ? wpm : 20.0);
}

// The logs of the marks split into two groups with the least spread within them; the ratio of
// the groups' geometric means (1 for a single mark) and the split point in the sorted logs.
struct Split {
    double ratio = 1;
    std::size_t firstLong = 0;
};

Split splitInTwo(const std::vector<double>& sortedLogs) {
    Split best;
    double bestSpread = INFINITY;
    const std::size_t n = sortedLogs.size();
    for (std::size_t k = 1; k < n; ++k) {
        double lowSum = 0, lowSquares = 0, highSum = 0, highSquares = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = sortedLogs[i];
            (i < k ? lowSum : highSum) += x;
            (i < k ? lowSquares : highSquares) += x * x;
        }
        const double low = static_cast<double>(k), high = static_cast<double>(n - k);
        const double spread =
            lowSquares - lowSum * lowSum / low + highSquares - highSum * highSum / high;
        if (spread < bestSpread) {
            bestSpread = spread;
            best = {std::exp(highSum / high - lowSum / low), k};
        }
    }
    return best;
}

} // namespace

FistDecoder::FistDecoder(int sampleRate, double startWpm)
    : sampleRate_(std::max(sampleRate, 1)), unit_(unitOfWpm(sampleRate_, startWpm)) {}

void FistDecoder::keyDown(std::uint64_t at) {
    if (keyDown_)
        return;
    at = std::max(at, lastEdge_);
    if (anyMark_) {
        const std::uint64_t space = at - lastEdge_;
        bufferOrRead({false, space});
        if (settled_ && !toldInSilence_ && static_cast<double>(space) >= kPauseUnits * unit_)
            settled_ = false;
    }
    keyDown_ = true;
    lastEdge_ = at;
}

void FistDecoder::keyUp(std::uint64_t at) {
    if (!keyDown_)
        return;
    at = std::max(at, lastEdge_);
    keyDown_ = false;
    anyMark_ = true;
    toldInSilence_ = false;
    bufferOrRead({true, at - lastEdge_});
    lastEdge_ = at;
    if (!settled_)
        trySettle();
}

void FistDecoder::silenceUntil(std::uint64_t now) {
    if (keyDown_ || !anyMark_ || now <= lastEdge_)
        return;
    const std::uint64_t silence = now - lastEdge_;
    if (!settled_) {
        // Whether the marks so far were dits or dahs, this silence ends at least a word.
        if (static_cast<double>(silence) < kWordSpaceFrom * unreadMark())
            return;
        settle(guessUnit());
    }
    readSilence(silence);
}

void FistDecoder::setUnit(double samples) {
    if (!(std::isfinite(samples) && samples > 0))
        return;
    unit_ = samples;
    toldInSilence_ = !keyDown_;
    if (!settled_)
        settle(samples);
}

std::optional<int> FistDecoder::takeCharacter() {
    if (characters_.empty())
        return std::nullopt;
    const int character = characters_.front();
    characters_.pop_front();
    return character;
}

std::optional<KeyedElement> FistDecoder::takeElement() {
    if (elements_.empty())
        return std::nullopt;
    const KeyedElement element = elements_.front();
    elements_.pop_front();
    return element;
}

double FistDecoder::unitSamples() const { return unit_; }

void FistDecoder::bufferOrRead(Interval interval) {
    if (!settled_)
        unread_.push_back(interval);
    else if (interval.mark)
        readMark(interval.samples);
    else
        readSpace(interval.samples);
}

// The speed is known once the marks show dits and dahs apart; marks of one length alone could
// be dits or dahs three times as fast, which only the expected speed decides.
void FistDecoder::trySettle() {
    std::vector<double> logs;
    for (const Interval& interval : unread_) {
        if (interval.mark)
            logs.push_back(
                std::log(static_cast<double>(std::max<std::uint64_t>(interval.samples, 1))));
    }
    std::sort(logs.begin(), logs.end());
    const Split split = splitInTwo(logs);
    if (split.ratio >= kDitsAndDahsApart) {
        double unitSum = 0;
        for (std::size_t i = 0; i < logs.size(); ++i)
            unitSum += std::exp(logs[i]) / (i < split.firstLong ? 1.0 : 3.0);
        settle(unitSum / static_cast<double>(logs.size()));
    } else if (logs.size() >= kMarksBeforeGuessing) {
        settle(guessUnit());
    }
}

// Marks of one length: dahs if a space between them is much shorter than they are (an element
// space), else whichever of dits or dahs is nearer the expected speed.
double FistDecoder::guessUnit() const {
    const double mark = unreadMark();
    if (mark == 0)
        return unit_;
    for (const Interval& interval : unread_) {
        if (!interval.mark && static_cast<double>(interval.samples) < 0.6 * mark)
            return mark / 3;
    }
    const double asDits = std::abs(std::log(mark / unit_));
    const double asDahs = std::abs(std::log(mark / 3 / unit_));
    return asDits <= asDahs ? mark : mark / 3;
}

// The geometric mean of the marks not read yet; 0 if none.
double FistDecoder::unreadMark() const {
    double logSum = 0;
    std::size_t marks = 0;
    for (const Interval& interval : unread_) {
        if (interval.mark) {
            logSum += std::log(static_cast<double>(std::max<std::uint64_t>(interval.samples, 1)));
            ++marks;
        }
    }
    return marks == 0 ? 0 : std::exp(logSum / static_cast<double>(marks));
}

void FistDecoder::settle(double unit) {
    unit_ = unit;
    settled_ = true;
    for (const Interval& interval : unread_)
        bufferOrRead(interval);
    unread_.clear();
}

void FistDecoder::readMark(std::uint64_t samples) {
    const auto length = static_cast<double>(samples);
    const bool dah = length >= kDahFrom * unit_;
    elements_.push_back({dah ? ElementKind::Dah : ElementKind::Dit, samples});
    if (pattern_.size() <= kLongestPattern)
        pattern_ += dah ? '-' : '.';
    learn(dah ? length / 3 : length);
}

void FistDecoder::readSpace(std::uint64_t samples) {
    const auto length = static_cast<double>(samples);
    // What the silence already ended stays ended, whatever the unit has become since.
    const bool word = wordDone_ || length >= kWordSpaceFrom * unit_;
    const bool character = word || characterDone_ || length >= kCharacterSpaceFrom * unit_;
    characterDone_ = wordDone_ = false;
    if (!character) {
        elements_.push_back({ElementKind::ElementSpace, samples});
        learn(length);
        return;
    }
    finishCharacter();
    if (word)
        finishWord();
    elements_.push_back({word ? ElementKind::WordSpace : ElementKind::CharacterSpace, samples});
}

void FistDecoder::readSilence(std::uint64_t samples) {
    const auto length = static_cast<double>(samples);
    if (!characterDone_ && length >= kCharacterSpaceFrom * unit_) {
        finishCharacter();
        characterDone_ = true;
    }
    if (!wordDone_ && length >= kWordSpaceFrom * unit_) {
        finishWord();
        wordDone_ = true;
    }
}

// One element's idea of the unit; a wild one (a key held down for long) counts as at most twice
// or half the unit so far.
void FistDecoder::learn(double unitSample) {
    const double bounded = std::clamp(unitSample, unit_ / 2, unit_ * 2);
    unit_ += kLearnRate * (bounded - unit_);
}

void FistDecoder::finishCharacter() {
    if (pattern_.empty())
        return;
    const auto symbol =
        pattern_.size() > kLongestPattern ? std::nullopt : morse::symbolOfPattern(pattern_);
    characters_.push_back(symbol ? *symbol : 0);
    pattern_.clear();
    wordOpen_ = true;
}

void FistDecoder::finishWord() {
    finishCharacter();
    if (!wordOpen_)
        return;
    characters_.push_back(' ');
    wordOpen_ = false;
}

} // namespace brenoxex
