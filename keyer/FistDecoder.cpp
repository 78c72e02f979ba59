#include "keyer/FistDecoder.h"

#include "keyer/MorseTable.h"

#include <algorithm>
#include <array>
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
// The recent marks and spaces are measured in a unit that moves slower: a fist whose dits are
// long and dahs short swings the unit from element to element, which would blur their groups.
constexpr double kSteadyLearnRate = 0.1;
// How many of the latest marks, and of the latest character and word spaces, tell the learner's
// own lines between them.
constexpr std::size_t kRecentLengths = 16;
// Two groups of lengths this far apart (by ratio of their means) are dits and dahs, or
// character and word spaces: the line between them is then drawn where the learner keys them.
constexpr double kTwoGroupsApart = 1.8;
// Groups closer than that, but at least this far apart, may still be a fist's character and word
// spaces 20 % off towards each other (3.6 and 5.6 units): the line stays near where it usually is.
constexpr double kCloseGroupsApart = 1.3;
constexpr double kCloseWordSpaceFromAtLeast = 4.0, kCloseWordSpaceFromAtMost = 5.2;
// Lines drawn between clear groups stay within these, in units: a learner's dahs may be light or
// heavy, their word spaces short or long, but a stray length must not move the line far.
constexpr double kDahFromAtLeast = 1.3, kDahFromAtMost = 2.7;
constexpr double kWordSpaceFromAtLeast = 3.8, kWordSpaceFromAtMost = 12;
// Marks longer than this (a key held down) say nothing of where dahs end.
constexpr double kLongestMarkUnits = 5;
// Marks of one length only, this many: take them for dits or dahs by the expected speed.
constexpr std::size_t kMarksBeforeGuessing = 8;
// After a pause this long a learner may go on at quite another speed: it is found again as at
// the start, with the speed so far as the guess.
constexpr double kPauseUnits = 24;
// Whatever the speed, a silence this long ends the character and the word.
constexpr double kLongestSpaceSeconds = 3;
// Longer patterns are no character; keying on does not grow it.
constexpr std::size_t kLongestPattern = 12;

double unitOfWpm(int sampleRate, double wpm) {
    return sampleRate * 1.2 / (std::isfinite(wpm) && wpm > 0 ? wpm : 20.0);
}

// Lengths split into two groups with the least spread of their logs within each: where the
// groups' geometric means lie, and how far apart they are.
struct Split {
    double all = 0; // the geometric mean of every length
    double low = 0;
    double high = 0;
    std::size_t lowCount = 0; // the first this many of the sorted lengths are the low group
    double ratio() const { return low > 0 ? high / low : 1; }
    double middle() const { return std::sqrt(low * high); }
};

// Of the last kRecentLengths lengths at most; without allocating, as the keyer's sound thread
// calls it.
template <typename Lengths> Split splitInTwo(const Lengths& lengths) {
    std::array<double, kRecentLengths> logs{};
    const std::size_t n = std::min<std::size_t>(lengths.size(), kRecentLengths);
    std::transform(lengths.end() - static_cast<std::ptrdiff_t>(n), lengths.end(), logs.begin(),
                   [](double length) { return std::log(std::max(length, 1e-9)); });
    std::sort(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(n));
    std::array<double, kRecentLengths + 1> sums{}, squares{};
    for (std::size_t i = 0; i < n; ++i) {
        sums[i + 1] = sums[i] + logs[i];
        squares[i + 1] = squares[i] + logs[i] * logs[i];
    }
    Split best;
    if (n > 0)
        best.all = std::exp(sums[n] / static_cast<double>(n));
    double bestSpread = INFINITY;
    for (std::size_t k = 1; k < n; ++k) {
        const double low = sums[k], high = sums[n] - sums[k];
        const double lowCount = static_cast<double>(k), highCount = static_cast<double>(n - k);
        const double spread = squares[n] - low * low / lowCount - high * high / highCount;
        if (spread < bestSpread) {
            bestSpread = spread;
            best.low = std::exp(low / lowCount);
            best.high = std::exp(high / highCount);
            best.lowCount = k;
        }
    }
    return best;
}

} // namespace

FistDecoder::FistDecoder(int sampleRate, double startWpm)
    : sampleRate_(std::max(sampleRate, 1)), unit_(unitOfWpm(sampleRate_, startWpm)),
      steadyUnit_(unit_) {}

void FistDecoder::keyDown(std::uint64_t at) {
    if (keyDown_)
        return;
    at = std::max(at, lastEdge_);
    if (anyMark_) {
        const std::uint64_t space = at - lastEdge_;
        bufferOrRead({false, space});
        if (settled_ && !toldInSilence_ && static_cast<double>(space) >= kPauseUnits * unit_) {
            settled_ = false;
            recentMarks_.clear();
        }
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
        if (static_cast<double>(silence) < std::min(kWordSpaceFrom * unreadMark(), longestSpace()))
            return;
        settle(guessUnit());
    }
    readSilence(silence);
}

void FistDecoder::setUnit(double samples) {
    if (!(std::isfinite(samples) && samples > 0))
        return;
    unit_ = steadyUnit_ = samples;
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
    std::vector<double> marks;
    for (const Interval& interval : unread_) {
        if (interval.mark)
            marks.push_back(static_cast<double>(interval.samples));
    }
    const Split split = splitInTwo(marks);
    if (split.ratio() >= kTwoGroupsApart) {
        std::sort(marks.begin(), marks.end());
        double unitSum = 0;
        for (std::size_t i = 0; i < marks.size(); ++i)
            unitSum += marks[i] / (i < split.lowCount ? 1.0 : 3.0);
        settle(unitSum / static_cast<double>(marks.size()));
    } else if (marks.size() >= kMarksBeforeGuessing) {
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
    unit_ = steadyUnit_ = unit;
    settled_ = true;
    for (const Interval& interval : unread_)
        bufferOrRead(interval);
    unread_.clear();
}

void FistDecoder::readMark(std::uint64_t samples) {
    const auto length = static_cast<double>(samples);
    if (length < kLongestMarkUnits * unit_)
        remember(recentMarks_, length / steadyUnit_);
    const bool dah = length >= dahFrom();
    elements_.push_back({dah ? ElementKind::Dah : ElementKind::Dit, samples});
    if (pattern_.size() <= kLongestPattern)
        pattern_ += dah ? '-' : '.';
    learn(dah ? length / 3 : length);
}

void FistDecoder::readSpace(std::uint64_t samples) {
    const auto length = static_cast<double>(samples);
    // What the silence already ended stays ended, whatever the unit has become since.
    const bool word = wordDone_ || length >= wordSpaceFrom();
    const bool character = word || characterDone_ || length >= characterSpaceFrom();
    characterDone_ = wordDone_ = false;
    if (!character) {
        elements_.push_back({ElementKind::ElementSpace, samples});
        learn(length);
        return;
    }
    if (length < kPauseUnits * unit_)
        remember(recentGaps_, length / steadyUnit_);
    finishCharacter();
    if (word)
        finishWord();
    elements_.push_back({word ? ElementKind::WordSpace : ElementKind::CharacterSpace, samples});
}

// Between the learner's own dits and dahs once both were keyed lately, else at two units.
double FistDecoder::dahFrom() const {
    const Split split = splitInTwo(recentMarks_);
    const double units = split.ratio() >= kTwoGroupsApart
                             ? std::clamp(split.middle(), kDahFromAtLeast, kDahFromAtMost)
                             : kDahFrom;
    return units * steadyUnit_;
}

// Between the learner's own character and word spaces where both were keyed lately and lie
// clearly apart; near the usual line where they lie close. Spaces of one kind only keep on their
// side of it: wide spacing widens both kinds alike, the other lying as far as 7 is from 3.
double FistDecoder::wordSpaceFrom() const {
    const Split split = splitInTwo(recentGaps_);
    double units = kWordSpaceFrom;
    if (split.ratio() >= kTwoGroupsApart) {
        units = std::clamp(split.middle(), kWordSpaceFromAtLeast, kWordSpaceFromAtMost);
    } else if (split.ratio() >= kCloseGroupsApart) {
        units = std::clamp(split.middle(), kCloseWordSpaceFromAtLeast, kCloseWordSpaceFromAtMost);
    } else if (!recentGaps_.empty()) {
        const double oneKind = split.all;
        units = std::max(kWordSpaceFrom, oneKind < kWordSpaceFrom ? oneKind * kCloseGroupsApart
                                                                  : oneKind / std::sqrt(7.0 / 3));
        units = std::min(units, kWordSpaceFromAtMost);
    }
    return std::min(units * steadyUnit_, longestSpace());
}

double FistDecoder::characterSpaceFrom() const {
    return std::min(kCharacterSpaceFrom * unit_, longestSpace());
}

double FistDecoder::longestSpace() const { return kLongestSpaceSeconds * sampleRate_; }

void FistDecoder::remember(std::deque<double>& recent, double length) {
    recent.push_back(length);
    if (recent.size() > kRecentLengths)
        recent.pop_front();
}

void FistDecoder::readSilence(std::uint64_t samples) {
    const auto length = static_cast<double>(samples);
    if (!characterDone_ && length >= characterSpaceFrom()) {
        finishCharacter();
        characterDone_ = true;
    }
    if (!wordDone_ && length >= wordSpaceFrom()) {
        finishWord();
        wordDone_ = true;
    }
}

// One element's idea of the unit; a wild one (a key held down for long) counts as at most twice
// or half the unit so far.
void FistDecoder::learn(double unitSample) {
    const double bounded = std::clamp(unitSample, unit_ / 2, unit_ * 2);
    unit_ += kLearnRate * (bounded - unit_);
    steadyUnit_ += kSteadyLearnRate * (bounded - steadyUnit_);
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
