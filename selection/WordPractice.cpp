/*
 * Picks random practice words whose characters all belong to a selected set, and holds the rules
 * for ticking and sizing the selection list. A word run makes a bounded number of attempts; each
 * draws line indices until one is acceptable, with the verdict on a line remembered for later
 * draws. Lines are compared and output in lower case, while the selected set is used as given, so
 * a capital A–Z in it matches nothing.
 */
#include "selection/WordPractice.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <memory>
#include <vector>

namespace selection {

namespace {

char16_t lowered(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
}

// Which UTF-16 code units the selected set holds, for a constant-time test per character.
class UnitSet {
public:
    explicit UnitSet(std::u16string_view units) {
        for (char16_t unit : units)
            members_.set(unit);
    }
    bool holds(char16_t unit) const { return members_.test(unit); }

private:
    std::bitset<0x10000> members_;
};

// Whether each store line is acceptable, judged once on first draw: the worst case draws a
// million times from the same lines.
class LineJudge {
public:
    // Keeps only a view of the lines, so the store must outlive the judge. The unit set takes 8
    // KiB and is put on the heap to keep the judge small.
    LineJudge(std::span<const std::u16string_view> lines, std::u16string_view selected)
        : lines_(lines), selected_(std::make_unique<UnitSet>(selected)),
          verdicts_(lines.size(), Verdict::Unknown) {}

    bool acceptable(std::size_t index) {
        if (index >= lines_.size())
            return true; // a line the store lacks reads as empty
        Verdict& verdict = verdicts_[index];
        if (verdict == Verdict::Unknown)
            verdict = judge(lines_[index]) ? Verdict::Yes : Verdict::No;
        return verdict == Verdict::Yes;
    }

    std::u16string_view line(std::size_t index) const {
        return index < lines_.size() ? lines_[index] : std::u16string_view();
    }

private:
    enum class Verdict : std::uint8_t { Unknown, Yes, No };

    // An empty line passes, as no character of it fails, and so counts as a word.
    bool judge(std::u16string_view line) const {
        return std::all_of(line.begin(), line.end(),
                           [this](char16_t unit) { return selected_->holds(lowered(unit)); });
    }

    std::span<const std::u16string_view> lines_;
    std::unique_ptr<UnitSet> selected_;
    std::vector<Verdict> verdicts_;
};

// Line 1 … last; a store of fewer than two lines has none, and the index drawn is past its end.
std::size_t drawIndex(std::size_t lineCount, practice::RandomDraw& draw) {
    if (lineCount < 2)
        return lineCount;
    return 1 + draw.below(lineCount - 1);
}

std::optional<std::size_t> findAcceptableLine(LineJudge& judge, std::size_t lineCount,
                                              practice::RandomDraw& draw) {
    for (int drawn = 0; drawn < kMaxDrawsPerAttempt; ++drawn) {
        const std::size_t index = drawIndex(lineCount, draw);
        if (judge.acceptable(index))
            return index;
    }
    return std::nullopt;
}

} // namespace

// Only a–z count as letters, so a capital or an umlaut falls under Special.
bool inTickClass(TickClass tickClass, char16_t first) {
    const bool letter = first >= u'a' && first <= u'z';
    const bool digit = first >= u'0' && first <= u'9';
    switch (tickClass) {
    case TickClass::Characters:
        return letter;
    case TickClass::Numbers:
        return digit;
    case TickClass::Special:
        return !letter && !digit;
    case TickClass::All:
        return true;
    }
    return false;
}

// Computed in 64 bits and clamped, as rows times height can exceed an int. With rows of 17 pixels,
// 10 items give 170 + 104 = 274, while 4 give 172 and are raised to 195.
int fillOuterHeight(std::size_t items, int rowHeight) {
    const long long height =
        static_cast<long long>(std::min<std::size_t>(items, INT_MAX)) * rowHeight +
        kListExtraHeight;
    return static_cast<int>(std::clamp<long long>(height, kMinimumOuterHeight, INT_MAX));
}

std::u16string drawWords(std::span<const std::u16string_view> lines, std::u16string_view selected,
                         std::int32_t count, std::u16string_view separator,
                         practice::RandomDraw& draw) {
    // A count of -1 becomes 4294967295, so the attempt limit ends the run.
    const auto wanted = static_cast<std::uint32_t>(count);
    LineJudge judge(lines, selected);
    std::u16string result;
    std::uint32_t taken = 0;
    for (int attempt = 1;; ++attempt) {
        if (const auto index = findAcceptableLine(judge, lines.size(), draw)) {
            // Tests the number taken, not whether the result is empty, because empty words count
            // too: three of them give two separators.
            if (taken > 0)
                result += separator;
            for (char16_t unit : judge.line(*index))
                result.push_back(lowered(unit));
            ++taken;
        }
        // Checked after the attempt, so a count of 0 can still yield one word. An attempt takes at
        // most one word, which caps the result at kMaxAttempts words.
        if (taken >= wanted || attempt >= kMaxAttempts)
            break;
    }
    return result;
}

} // namespace selection
