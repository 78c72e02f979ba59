/*
 * Turns the keyer's plain readings into what the sending window shows and keeps: practice text,
 * characters, paddle lines, fist figures and a scored check. For figures and picture alike, the
 * elements are trimmed to the stretch from first to last mark, the unit is measured on that
 * stretch, and the lengths are judged against it. checkSending() joins these figures with the
 * alignment of expected and decoded text. The functions keep no state between calls, and a figure
 * with nothing to measure is NaN.
 */
#include "sending/SendingRules.h"

#include "copycheck/CopyAlignment.h"
#include "practice/FreeText.h"
#include "practice/GroupComposer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sending {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isMark(ElementKind kind) { return kind == ElementKind::Dit || kind == ElementKind::Dah; }

double idealUnits(ElementKind kind) {
    switch (kind) {
    case ElementKind::Dit:
    case ElementKind::ElementSpace:
        return 1;
    case ElementKind::Dah:
    case ElementKind::CharacterSpace:
        return 3;
    case ElementKind::WordSpace:
        return 7;
    }
    return 1;
}

// The elements from the first mark to the last: what was keyed, without the pauses around it.
std::span<const KeyedElement> keyedPart(std::span<const KeyedElement> elements) {
    // With no mark at all, first is the end and the result is an empty span; the loop below stops
    // at first, so it does not step before it.
    const auto first = std::find_if(elements.begin(), elements.end(),
                                    [](const KeyedElement& e) { return isMark(e.kind); });
    auto last = elements.end();
    while (last != first && !isMark((last - 1)->kind))
        --last;
    return {first, last};
}

// Indexed by the kind's own number, 1 to 5, so slot 0 stays empty.
struct Lengths {
    std::vector<double> of[6];
    const std::vector<double>& operator[](ElementKind kind) const {
        return of[static_cast<int>(kind)];
    }
};

Lengths lengthsByKind(std::span<const KeyedElement> elements) {
    Lengths lengths;
    for (const KeyedElement& element : elements)
        lengths.of[static_cast<int>(element.kind)].push_back(element.microseconds);
    return lengths;
}

double sum(const std::vector<double>& values) {
    double total = 0;
    for (double value : values)
        total += value;
    return total;
}

double mean(const std::vector<double>& values) {
    return values.empty() ? kNaN : sum(values) / static_cast<double>(values.size());
}

// The squared deviations of the values from their mean, relative to it.
double relativeSquares(const std::vector<double>& values) {
    // An empty list gives 0 although its mean is NaN, since the loop does not run; a fist of dits
    // alone can thus still have an evenness.
    const double average = mean(values);
    double squares = 0;
    for (double value : values)
        squares += (value / average - 1) * (value / average - 1);
    return squares;
}

// The unit: what the marks and the spaces inside characters took, over the units they stand for.
double measuredUnit(const Lengths& lengths) {
    const auto count = [&](ElementKind kind) { return static_cast<double>(lengths[kind].size()); };
    // Character and word spaces are left out, so long pauses between characters do not lower the
    // measured speed. A dit of 60000, a space of 60000 and a dah of 180000 microseconds make
    // 300000 over 5 units: a unit of 60000.
    const double units =
        count(ElementKind::Dit) + 3 * count(ElementKind::Dah) + count(ElementKind::ElementSpace);
    if (units == 0)
        return kNaN;
    return (sum(lengths[ElementKind::Dit]) + sum(lengths[ElementKind::Dah]) +
            sum(lengths[ElementKind::ElementSpace])) /
           units;
}

} // namespace

std::u16string practiceFromSymbols(std::span<const std::uint8_t> symbols) {
    // Latin-1 codes equal the first 256 Unicode code points, so widening the bytes is the whole
    // conversion.
    const std::u16string keyed(symbols.begin(), symbols.end());
    return std::u16string(practice::practiceInside(keyed));
}

std::u16string kochDrill(std::u16string_view learnt, std::u16string_view added, int groups,
                         practice::RandomDraw& draw) {
    const std::u16string set = std::u16string(learnt) + std::u16string(added);
    std::u16string keyed;
    const auto put = [&keyed](std::uint8_t symbol) { keyed.push_back(symbol); };
    if (learnt.empty() || added.empty()) {
        practice::composeGroups(groups, set, u" ", draw, put);
    } else {
        // With ten learnt and two added characters, the learnt weigh 1 each and the added 10 / 2 =
        // 5 each, so both sides weigh 10. The division needs added characters, which the branch
        // above makes sure of.
        std::vector<double> weights(learnt.size(), 1.0);
        weights.resize(set.size(),
                       static_cast<double>(learnt.size()) / static_cast<double>(added.size()));
        practice::composeGroups(groups, set, u" ", weights, draw, put);
    }
    return std::u16string(practice::practiceInside(keyed));
}

char16_t decodedCharacter(int code) {
    if (code <= 0 || code > 0xFF)
        return kUnreadable;
    return static_cast<char16_t>(code);
}

int keyLines(bool ditClosed, bool dahClosed, bool swapped) {
    if (swapped)
        std::swap(ditClosed, dahClosed);
    return (ditClosed ? 1 : 0) | (dahClosed ? 2 : 0);
}

copycheck::FistFigures measureFist(std::span<const KeyedElement> elements) {
    const Lengths lengths = lengthsByKind(keyedPart(elements));
    const double unit = measuredUnit(lengths);
    copycheck::FistFigures fist;
    // A unit of 60000 microseconds gives 20 WPM. Without marks the unit is NaN, and so is what is
    // derived from it.
    fist.wpm = 1.2e6 / unit;
    const double dit = mean(lengths[ElementKind::Dit]);
    const double dah = mean(lengths[ElementKind::Dah]);
    fist.ditDahRatio = dah / dit;
    fist.elementSpace = mean(lengths[ElementKind::ElementSpace]) / unit;
    fist.characterSpace = mean(lengths[ElementKind::CharacterSpace]) / (3 * unit);
    fist.wordSpace = mean(lengths[ElementKind::WordSpace]) / (7 * unit);
    const std::size_t marks = lengths[ElementKind::Dit].size() + lengths[ElementKind::Dah].size();
    if (marks == 0) {
        fist.evennessPercent = kNaN;
    } else {
        // Dits and dahs are compared with their own means, so a wrong ratio does not count as
        // unevenness. Two dits of 50000 and 70000 deviate by a sixth each: spread 16.7, evenness
        // 83.3.
        const double squares =
            relativeSquares(lengths[ElementKind::Dit]) + relativeSquares(lengths[ElementKind::Dah]);
        const double spread = 100 * std::sqrt(squares / static_cast<double>(marks));
        fist.evennessPercent = std::max(0.0, 100 - spread);
    }
    return fist;
}

std::vector<PictureCharacter> lastCharacters(std::span<const KeyedElement> elements,
                                             std::size_t count) {
    const std::span<const KeyedElement> keyed = keyedPart(elements);
    const double unit = measuredUnit(lengthsByKind(keyed));
    std::vector<PictureCharacter> characters;
    // A long space just sets this flag; the element after it begins the character, so no empty
    // character arises.
    bool startNew = true;
    for (const KeyedElement& element : keyed) {
        if (element.kind == ElementKind::CharacterSpace || element.kind == ElementKind::WordSpace) {
            startNew = true;
            continue;
        }
        if (startNew)
            characters.emplace_back();
        startNew = false;
        characters.back().push_back(
            {isMark(element.kind), element.microseconds / unit, idealUnits(element.kind)});
    }
    // Cut after measuring, so the unit rests on the whole keying and not on the few characters
    // returned.
    if (characters.size() > count)
        characters.erase(characters.begin(), characters.end() - static_cast<std::ptrdiff_t>(count));
    return characters;
}

copycheck::SendingCheck checkSending(std::u16string_view expected, std::u16string_view decoded,
                                     std::span<const KeyedElement> elements, KeyMode mode,
                                     double keyWpm, std::int64_t timeMs) {
    const copycheck::CopyAlignment alignment = copycheck::alignCopy(expected, decoded);
    copycheck::SendingCheck check;
    check.timeMs = timeMs;
    check.keyMode = static_cast<int>(mode);
    check.fist = measureFist(elements);
    // A straight key has no set speed, so the measured one is kept, with 0 in place of NaN when no
    // mark was keyed.
    check.keyWpm = mode != KeyMode::Straight    ? keyWpm
                   : std::isnan(check.fist.wpm) ? 0
                                                : check.fist.wpm;
    check.expected = expected;
    check.decoded = decoded;
    check.score = alignment.score;
    check.sentCount = alignment.sentCount;
    check.rightCount = alignment.rightCount;
    check.characters = copycheck::tallyCharacters(alignment);
    return check;
}

} // namespace sending
