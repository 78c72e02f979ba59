#include "copycheck/CopyAlignment.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>

namespace copycheck {

namespace {

bool isWhiteSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\f' ||
           unit == u'\v' || unit == u'\u00A0';
}

char16_t lowerCase(char16_t unit) {
    if ((unit >= u'A' && unit <= u'Z') ||
        (unit >= u'\u00C0' && unit <= u'\u00DE' && unit != u'\u00D7'))
        return static_cast<char16_t>(unit + 0x20);
    return unit;
}

constexpr int kUnreachable = INT_MAX / 4;

// A gap stands only for a gap: substituting one for a character would let a lost character
// drag the rest of its group into the next one.
int substitutionCost(char16_t sent, char16_t typed) {
    if (sent == typed)
        return 0;
    if (sent == kGap || typed == kGap)
        return kUnreachable;
    return 1;
}

enum Step : std::uint8_t { kDiagonal, kMissed, kExtra };

// The cells of a banded table: row i holds columns j in [first(i), first(i) + width) ∩ [0, m].
struct Band {
    std::ptrdiff_t low = 0;  // lowest diagonal j − i in the band
    std::ptrdiff_t high = 0; // highest
    std::size_t width = 0;   // cells per row
    std::size_t first(std::size_t row) const {
        return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, std::ptrdiff_t(row) + low));
    }
};

Band makeBand(std::size_t n, std::size_t m, std::ptrdiff_t slack) {
    const auto sn = static_cast<std::ptrdiff_t>(n);
    const auto sm = static_cast<std::ptrdiff_t>(m);
    Band band;
    band.low = std::max(-sn, std::min<std::ptrdiff_t>(0, sm - sn) - slack);
    band.high = std::min(sm, std::max<std::ptrdiff_t>(0, sm - sn) + slack);
    band.width = static_cast<std::size_t>(std::min(band.high - band.low + 1, sm + 1));
    return band;
}

struct BandedResult {
    int cost = 0;
    std::vector<AlignedCell> cells;
};

// Fills the band row by row (two rows of costs, one byte of step per cell) and walks back.
// Ties prefer a diagonal step, then a missed character, then an extra one.
BandedResult alignInBand(std::u16string_view s, std::u16string_view c, const Band& band) {
    const std::size_t n = s.size();
    const std::size_t m = c.size();
    std::vector<std::uint8_t> steps((n + 1) * band.width, kDiagonal);
    std::vector<int> previous(band.width, kUnreachable);
    std::vector<int> current(band.width, kUnreachable);

    const auto lastColumn = [&](std::size_t row) {
        return static_cast<std::size_t>(
            std::min<std::ptrdiff_t>(std::ptrdiff_t(m), std::ptrdiff_t(row) + band.high));
    };
    for (std::size_t j = 0; j <= lastColumn(0); ++j) {
        previous[j] = static_cast<int>(j);
        steps[j] = kExtra;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t first = band.first(i);
        const std::size_t previousFirst = band.first(i - 1);
        const std::size_t previousLast = lastColumn(i - 1);
        std::fill(current.begin(), current.end(), kUnreachable);
        for (std::size_t j = first; j <= lastColumn(i); ++j) {
            int best = kUnreachable;
            std::uint8_t step = kMissed;
            if (j > 0 && j - 1 >= previousFirst && j - 1 <= previousLast) {
                best = previous[j - 1 - previousFirst] + substitutionCost(s[i - 1], c[j - 1]);
                step = kDiagonal;
            }
            if (j >= previousFirst && j <= previousLast && previous[j - previousFirst] + 1 < best) {
                best = previous[j - previousFirst] + 1;
                step = kMissed;
            }
            if (j > first && current[j - 1 - first] + 1 < best) {
                best = current[j - 1 - first] + 1;
                step = kExtra;
            }
            current[j - first] = std::min(best, kUnreachable);
            steps[i * band.width + (j - first)] = step;
        }
        std::swap(previous, current);
    }

    BandedResult result;
    result.cost = previous[m - band.first(n)];
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        const std::uint8_t step =
            i == 0 ? std::uint8_t(kExtra) : steps[i * band.width + (j - band.first(i))];
        if (step == kDiagonal) {
            const char16_t sent = s[--i];
            const char16_t typed = c[--j];
            result.cells.push_back({sent == typed ? Mark::Correct : Mark::Wrong, sent, typed});
        } else if (step == kMissed) {
            result.cells.push_back({Mark::Missed, s[--i], 0});
        } else {
            result.cells.push_back({Mark::Extra, 0, c[--j]});
        }
    }
    std::reverse(result.cells.begin(), result.cells.end());
    return result;
}

// Up to this many table cells (one byte each) the band keeps widening; beyond it the last
// band's alignment is taken, still a valid alignment if perhaps not the cheapest.
constexpr std::size_t kCellBudget = std::size_t(1) << 26;
constexpr std::ptrdiff_t kFirstSlack = 16;

std::size_t narrowestCells(std::size_t n, std::size_t m) {
    return (n + 1) * makeBand(n, m, kFirstSlack).width;
}

// Aligns two texts whose narrowest band fits the budget.
std::vector<AlignedCell> alignFitting(std::u16string_view s, std::u16string_view c) {
    const std::size_t rows = s.size() + 1;
    const auto difference = std::abs(std::ptrdiff_t(c.size()) - std::ptrdiff_t(s.size()));
    BandedResult result;
    std::ptrdiff_t slack = kFirstSlack;
    for (;;) {
        const Band band = makeBand(s.size(), c.size(), slack);
        result = alignInBand(s, c, band);
        // A path that leaves the band crosses diagonal high + 1 or low − 1, which takes at least
        // |m − n| + 2·(slack + 1) gaps; a cheaper result inside the band is therefore the best.
        const bool coversAll =
            band.low <= -std::ptrdiff_t(s.size()) && band.high >= std::ptrdiff_t(c.size());
        if (coversAll || result.cost < difference + 2 * (slack + 1))
            break;
        // The cost found is within reach of the best, so a band that makes leaving it dearer
        // than that cost settles the question in one more pass.
        const std::ptrdiff_t proving = (result.cost - difference) / 2 + 1;
        if (rows * makeBand(s.size(), c.size(), proving).width > kCellBudget)
            break;
        slack = proving;
    }
    return std::move(result.cells);
}

std::vector<AlignedCell> alignNormalised(std::u16string_view s, std::u16string_view c) {
    // Lengths so far apart that even the narrowest band would not fit: the longer text is
    // aligned as far as fits beyond the shorter one, and the rest of it is missed (sent) or
    // extra (typed) at its end.
    std::u16string_view sentRest;
    std::u16string_view typedRest;
    if (narrowestCells(s.size(), c.size()) > kCellBudget) {
        const std::size_t shorter = std::min(s.size(), c.size());
        std::size_t beyond = kCellBudget / (shorter + 1);
        const auto fits = [&](std::size_t extra) {
            return s.size() > c.size() ? narrowestCells(shorter + extra, c.size()) <= kCellBudget
                                       : narrowestCells(s.size(), shorter + extra) <= kCellBudget;
        };
        while (beyond > 0 && !fits(beyond))
            beyond /= 2;
        if (s.size() > c.size()) {
            sentRest = s.substr(shorter + beyond);
            s = s.substr(0, shorter + beyond);
        } else {
            typedRest = c.substr(shorter + beyond);
            c = c.substr(0, shorter + beyond);
        }
    }
    std::vector<AlignedCell> cells = alignFitting(s, c);
    for (char16_t sent : sentRest)
        cells.push_back({Mark::Missed, sent, 0});
    for (char16_t typed : typedRest)
        cells.push_back({Mark::Extra, 0, typed});
    return cells;
}

} // namespace

std::u16string normalizeCopyText(std::u16string_view text) {
    std::u16string normal;
    normal.reserve(text.size());
    bool gapPending = false;
    for (char16_t unit : text) {
        if (isWhiteSpace(unit)) {
            gapPending = !normal.empty();
            continue;
        }
        if (gapPending)
            normal += kGap;
        gapPending = false;
        normal += lowerCase(unit);
    }
    return normal;
}

int scorePercent(long long right, long long sent) {
    if (sent <= 0)
        return 0;
    const auto nearest = static_cast<int>((right * 200 + sent) / (2 * sent));
    return right < sent ? std::min(nearest, 99) : nearest;
}

CopyAlignment alignCopy(std::u16string_view sent, std::u16string_view copy) {
    const std::u16string s = normalizeCopyText(sent);
    const std::u16string c = normalizeCopyText(copy);
    CopyAlignment alignment;
    alignment.cells = alignNormalised(s, c);
    for (const AlignedCell& cell : alignment.cells) {
        if (cell.sent == kGap || (cell.mark == Mark::Extra && cell.typed == kGap))
            continue;
        switch (cell.mark) {
        case Mark::Correct:
            ++alignment.rightCount;
            break;
        case Mark::Wrong:
            ++alignment.wrongCount;
            break;
        case Mark::Missed:
            ++alignment.missedCount;
            break;
        case Mark::Extra:
            ++alignment.extraCount;
            break;
        }
    }
    alignment.sentCount = alignment.rightCount + alignment.wrongCount + alignment.missedCount;
    alignment.score = scorePercent(alignment.rightCount, alignment.sentCount);
    return alignment;
}

int fullAlignmentCost(std::u16string_view sent, std::u16string_view copy) {
    const std::u16string s = normalizeCopyText(sent);
    const std::u16string c = normalizeCopyText(copy);
    std::vector<int> previous(c.size() + 1);
    std::vector<int> current(c.size() + 1);
    for (std::size_t j = 0; j <= c.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= s.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= c.size(); ++j)
            current[j] = std::min({previous[j - 1] + substitutionCost(s[i - 1], c[j - 1]),
                                   previous[j] + 1, current[j - 1] + 1});
        std::swap(previous, current);
    }
    return previous[c.size()];
}

std::map<char16_t, CharacterTally> tallyCharacters(const CopyAlignment& alignment) {
    std::map<char16_t, CharacterTally> tallies;
    for (const AlignedCell& cell : alignment.cells) {
        if (cell.mark == Mark::Extra || cell.sent == kGap)
            continue;
        CharacterTally& tally = tallies[cell.sent];
        ++tally.sent;
        if (cell.mark == Mark::Correct)
            ++tally.right;
        else if (cell.mark == Mark::Wrong)
            ++tally.copiedAs[cell.typed];
    }
    return tallies;
}

} // namespace copycheck
