// The decoder fed a learner's keying as the sound engine feeds it: the key's edges on the sample
// clock, and every 10 ms of silence the news that nothing happened.
#include "keyer/FistDecoder.h"
#include "keyer/MorseTable.h"
#include "keyer/PaddleKeyer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace brenoxex {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stand in the
// namespace of the types they print.
void PrintTo(const KeyedElement& element, std::ostream* out) {
    *out << "{" << static_cast<int>(element.kind) << ", " << element.samples << "}";
}
void PrintTo(const KeyEdge& edge, std::ostream* out) {
    *out << (edge.down ? "down@" : "up@") << edge.sample;
}
} // namespace brenoxex

namespace {

using brenoxex::ElementKind;
using brenoxex::FistDecoder;
using brenoxex::KeyedElement;
using brenoxex::KeyEdge;
using brenoxex::KeyMode;

constexpr int kRate = 48000;
// 480 samples, which is 10 ms at this rate.
constexpr std::uint64_t kPoll = kRate / 100;

// A unit lasts 1.2 s divided by the speed: at 20 WPM that is 0.06 s, or 2880 samples.
double unitAt(double wpm) { return kRate * 1.2 / wpm; }

struct Keying {
    std::vector<KeyEdge> edges;
    std::vector<KeyedElement> elements; // as keyed, without the pause at the end
};

// Keys `text` as a fist would: every element and space `unit(i)` long for the i-th character,
// times a factor drawn from [1 - jitter, 1 + jitter].
Keying fist(const std::string& text, const std::function<double(std::size_t)>& unit, double jitter,
            unsigned seed) {
    std::mt19937 random(seed);
    std::size_t index = 0;
    // Reads `index` by reference, so each length uses the unit of the character being keyed at
    // that moment.
    auto length = [&](double units) {
        // Dividing by 2^32 maps the generator's output to [0, 1): a jitter of 0.2 gives factors
        // from 0.8 to just under 1.2, and a jitter of 0 gives 1 whatever the seed. The generator's
        // sequence is fixed by the standard, so a seed stands for the same keying everywhere.
        const double spread = 1 - jitter + 2 * jitter * (random() / 4294967296.0);
        return static_cast<std::uint64_t>(std::llround(units * unit(index) * spread));
    };
    Keying keying;
    // The first mark starts one second in, so the decoder hears silence before any edge.
    std::uint64_t at = kRate;
    for (std::size_t i = 0; i < text.size(); ++i, ++index) {
        // A space keys nothing itself: its 7 units were added after the character before it. It
        // still counts in `index`, so a speed that depends on the position moves on over spaces
        // too.
        if (text[i] == ' ')
            continue;
        const std::string_view pattern =
            brenoxex::morse::patternOf(static_cast<std::uint8_t>(text[i]));
        for (std::size_t k = 0; k < pattern.size(); ++k) {
            const std::uint64_t mark = length(pattern[k] == '-' ? 3 : 1);
            keying.edges.push_back({at, true});
            keying.edges.push_back({at + mark, false});
            keying.elements.push_back(
                {pattern[k] == '-' ? ElementKind::Dah : ElementKind::Dit, mark});
            at += mark;
            // No element space follows the last mark; the character or word space below takes its
            // place.
            if (k + 1 == pattern.size())
                break;
            const std::uint64_t space = length(1);
            keying.elements.push_back({ElementKind::ElementSpace, space});
            at += space;
        }
        if (i + 1 == text.size())
            break;
        const bool word = text[i + 1] == ' ';
        // The word space is 7 units in all, not 7 on top of the 3 that end a character.
        const std::uint64_t space = length(word ? 7 : 3);
        keying.elements.push_back(
            {word ? ElementKind::WordSpace : ElementKind::CharacterSpace, space});
        at += space;
    }
    return keying;
}

struct Read {
    std::string text; // 0 shows as '#'
    std::vector<KeyedElement> elements;
};

// Feeds the edges with a poll of the silence every 10 ms, and a long silence at the end.
Read decode(FistDecoder& decoder, const std::vector<KeyEdge>& edges) {
    Read read;
    // Empties both of the decoder's queues after every step, so results gather in the order they
    // were decoded.
    auto collect = [&] {
        while (const auto character = decoder.takeCharacter())
            read.text += *character == 0 ? '#' : static_cast<char>(*character);
        while (const auto element = decoder.takeElement())
            read.elements.push_back(*element);
    };
    std::uint64_t poll = 0;
    // Thirty seconds of silence close the last character and the word, which is why the expected
    // texts end in a space.
    const std::uint64_t end = edges.back().sample + 30 * kRate;
    // One pass more than there are edges: the last only polls through the silence at the end.
    for (std::size_t i = 0; i <= edges.size(); ++i) {
        const std::uint64_t next = i < edges.size() ? edges[i].sample : end;
        // Polls up to the next edge come before it, so the decoder's clock never runs backwards; a
        // poll on the edge's own sample comes after it. The polls go on while the key is down as
        // well: a dah at 5 WPM, 34560 samples, is polled about 72 times, and that must not end the
        // character.
        for (; poll < next; poll += kPoll) {
            decoder.silenceUntil(poll);
            collect();
        }
        if (i == edges.size())
            break;
        edges[i].down ? decoder.keyDown(edges[i].sample) : decoder.keyUp(edges[i].sample);
        collect();
    }
    return read;
}

// Capitals only, with single spaces and a character at the end, so that the decoded text can be
// compared with it directly, plus one space.
const std::string kText =
    "CQ CQ DE DL2ABC DL2ABC PSE K = THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 = "
    "UR RST 599 5NN QTH BERLIN NAME JO ? HW CPY / WX SUNNY ES 25 C . TNX FER FB QSO , HPE CUL "
    "73 ES GL + SK . VERY EXACT KEYING IS NOT NEEDED : A FIST JUST HAS TO BE CLEAR ( AND EVEN ) "
    "@ 0123 \" ' ; ! * - END";

TEST(MorseTable, EveryPatternLeadsBackToItsSymbolWithCapitalLetters) {
    using brenoxex::morse::patternOf;
    using brenoxex::morse::symbolOfPattern;
    for (int c = 0; c < 256; ++c) {
        const auto symbol = static_cast<std::uint8_t>(c);
        if (patternOf(symbol).empty())
            continue;
        // Small letters share their pattern with the capital 0x20 below, and the way back gives
        // the capital: 'e' (0x65) reads as 'E' (0x45), and 0xE9 as 0xC9.
        const bool small = (c >= 'a' && c <= 'z') || c >= 0xE0;
        EXPECT_EQ(symbolOfPattern(patternOf(symbol)), small ? c - 0x20 : c) << c;
    }
    EXPECT_EQ(symbolOfPattern(".-"), 'A');
    EXPECT_EQ(symbolOfPattern("..-.."), 0xC9); // É
    for (const char* none : {"", "........", "---.-", "x", ".- "})
        EXPECT_EQ(symbolOfPattern(none), std::nullopt) << none;
}

struct Fist {
    double wpm;
    unsigned seed;
};

void PrintTo(const Fist& fist, std::ostream* out) {
    *out << fist.wpm << " WPM, seed " << fist.seed;
}

class ClearFist : public testing::TestWithParam<Fist> {};

// With a jitter of 0.2 the lengths spread but don't overlap: dits and element spaces stay within
// 0.8 to 1.2 units, dahs and character spaces within 2.4 to 3.6, word spaces within 5.6 to 8.4. A
// correct reading therefore exists for every seed.
TEST_P(ClearFist, ReadsEveryCharacterAndElementDespiteUnevenKeying) {
    const Fist fistParams = GetParam();
    const Keying keying = fist(
        kText, [&](std::size_t) { return unitAt(fistParams.wpm); }, 0.2, fistParams.seed);
    // The speed has to be found from the keying: at 5 WPM a dit lasts 4 of the units expected at
    // first, and at 40 WPM a dah only 1.5.
    FistDecoder decoder(kRate); // expecting 20 WPM
    const Read read = decode(decoder, keying.edges);
    EXPECT_EQ(read.text, kText + " ");
    EXPECT_EQ(read.elements, keying.elements);
    // Single elements are up to 20 percent off, yet the unit must settle within 10 percent.
    EXPECT_NEAR(decoder.unitSamples() / unitAt(fistParams.wpm), 1, 0.1);
}

INSTANTIATE_TEST_SUITE_P(FistDecoder, ClearFist,
                         testing::Values(Fist{5, 1}, Fist{5, 2}, Fist{13, 3}, Fist{13, 4},
                                         Fist{25, 5}, Fist{25, 6}, Fist{40, 7}, Fist{40, 8}),
                         [](const testing::TestParamInfo<Fist>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // speed is printed as a whole number; the seed keeps the two cases of
                             // a speed apart.
                             return std::to_string(static_cast<int>(info.param.wpm)) + "wpm_seed" +
                                    std::to_string(info.param.seed);
                         });

// Two dits: one character while the space between them is shorter than two units.
TEST(FistDecoder, TwoDitsAreIUnlessTheSpaceBetweenIsACharacterSpace) {
    // The space is measured from key up to key down. At 18 WPM a unit is 3200 samples, so 1.6
    // units are 5120 and 2.5 are 8000, on either side of the limit at 6400. The cases with PARIS
    // repeat this once the decoder has heard both dits and dahs.
    struct Case {
        const char* before;
        double spaceUnits;
        const char* read;
    };
    for (const Case& c :
         {Case{"", 1.0, "I "}, Case{"", 1.6, "I "}, Case{"", 2.5, "EE "}, Case{"", 3.0, "EE "},
          Case{"PARIS ", 1.0, "PARIS I "}, Case{"PARIS ", 1.6, "PARIS I "},
          Case{"PARIS ", 2.5, "PARIS EE "}, Case{"PARIS ", 3.0, "PARIS EE "}}) {
        const double unit = unitAt(18);
        Keying keying = fist(
            std::string(c.before) + "E", [&](std::size_t) { return unit; }, 0, 0);
        // The second dit is added by hand, since fist() can only key spaces of 1, 3 or 7 units.
        std::uint64_t at =
            keying.edges.back().sample + static_cast<std::uint64_t>(c.spaceUnits * unit);
        keying.edges.push_back({at, true});
        keying.edges.push_back({at + static_cast<std::uint64_t>(unit), false});
        FistDecoder decoder(kRate, 18);
        EXPECT_EQ(decode(decoder, keying.edges).text, c.read) << c.before << c.spaceUnits;
    }
}

TEST(FistDecoder, FollowsASlowStartThatSpeedsUp) {
    // From 8 WPM to 25 over the first 20 characters, unevenly.
    const auto unit = [](std::size_t i) {
        // The speed rises by 0.85 WPM per character: 16.5 at the tenth, 25 from the twentieth on,
        // so the unit shrinks from 7200 samples to 2304.
        return unitAt(8 + 17 * std::min(1.0, static_cast<double>(i) / 20));
    };
    FistDecoder decoder(kRate);
    EXPECT_EQ(decode(decoder, fist(kText, unit, 0.15, 11).edges).text, kText + " ");
    EXPECT_NEAR(decoder.unitSamples() / unitAt(25), 1, 0.1);
}

// A pause, and the learner goes on at another speed: the speed is found again, either way, also
// when the first speed was told (a paddle keyer's, then a straight key).
TEST(FistDecoder, FindsTheSpeedAgainAfterAPause) {
    const std::string text = "PARIS CQ DE DL2ABC K";
    for (const auto& [before, after] : {std::pair{25.0, 8.0}, std::pair{8.0, 30.0}}) {
        for (const bool toldFirst : {false, true}) {
            Keying first = fist(
                text, [&](std::size_t) { return unitAt(before); }, 0.15, 21);
            const Keying second = fist(
                text, [&](std::size_t) { return unitAt(after); }, 0.15, 22);
            // The second keying starts one second into its own clock, so the silence between the
            // two lasts 4 s. The offset is taken before the loop adds edges, as back() changes
            // with each one.
            const std::uint64_t pause = first.edges.back().sample + 3 * kRate;
            for (const KeyEdge& edge : second.edges)
                first.edges.push_back({edge.sample + pause, edge.down});
            FistDecoder decoder(kRate, before);
            if (toldFirst)
                decoder.setUnit(unitAt(before));
            EXPECT_EQ(decode(decoder, first.edges).text, text + " " + text + " ")
                << before << " to " << after << ", told first: " << toldFirst;
        }
    }
}

// Told the unit again during a pause, the decoder keeps to it: a lone dah after the pause reads
// as T at once, without waiting for dits to compare it with.
TEST(FistDecoder, KeepsAUnitToldDuringThePause) {
    const double unit = unitAt(20);
    FistDecoder decoder(kRate);
    decoder.setUnit(unit);
    const std::vector<KeyEdge> dits = fist(
                                          "I", [&](std::size_t) { return unit; }, 0, 0)
                                          .edges;
    EXPECT_EQ(decode(decoder, dits).text, "I ");
    // decode() has already polled 30 s past the last edge, so the dah must start later than that
    // to keep the clock running forwards.
    const std::uint64_t later = dits.back().sample + 40 * kRate;
    decoder.setUnit(unit);
    decoder.keyDown(later);
    decoder.keyUp(later + static_cast<std::uint64_t>(3 * unit));
    // The dah ends 3 units after `later`. The silence is then 3 units long at the next call,
    // enough to end the character but not the word, and 6 units long at the last call, which gives
    // the space.
    decoder.silenceUntil(later + static_cast<std::uint64_t>(3 * unit));
    decoder.silenceUntil(later + static_cast<std::uint64_t>(6 * unit));
    EXPECT_EQ(decoder.takeCharacter(), 'T');
    EXPECT_EQ(decoder.takeCharacter(), std::nullopt);
    decoder.silenceUntil(later + static_cast<std::uint64_t>(9 * unit));
    EXPECT_EQ(decoder.takeCharacter(), ' ');
}

TEST(FistDecoder, APatternThatIsNoCharacterReadsAsZero) {
    Keying keying = fist(
        "EEEEEEEE", [](std::size_t) { return unitAt(20); }, 0, 0);
    std::vector<KeyEdge> joined; // eight dits with element spaces: no character
    std::uint64_t at = kRate;
    // Each step is two units, one down and one up, so no space is long enough to end a character.
    for (int i = 0; i < 8; ++i, at += 2 * static_cast<std::uint64_t>(unitAt(20))) {
        joined.push_back({at, true});
        joined.push_back({at + static_cast<std::uint64_t>(unitAt(20)), false});
    }
    FistDecoder decoder(kRate);
    decoder.setUnit(unitAt(20));
    EXPECT_EQ(decode(decoder, joined).text, "# ");
    // The same number of dits with character spaces between them reads as eight letters, so it is
    // the joining that makes the pattern unknown.
    FistDecoder apart(kRate);
    EXPECT_EQ(decode(apart, keying.edges).text, "EEEEEEEE ");
}

// The paddle keyer's own elements, keyed from paddles tapped one element ahead (its memory),
// read back: told the unit, or finding it from 20 WPM.
TEST(FistDecoder, ReadsThePaddleKeyerBack) {
    const std::string text = "CQ DE DL2ABC = TEST 73 ?";
    for (const KeyMode mode : {KeyMode::IambicA, KeyMode::IambicB, KeyMode::Ultimatic}) {
        for (const bool toldUnit : {true, false}) {
            brenoxex::PaddleKeyer keyer(kRate, mode, 30);
            const std::uint64_t u = keyer.unitSamples();
            std::uint64_t idleAt = kRate;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == ' ')
                    continue;
                // `idleAt` already lies one unit after the last mark, so adding 2 makes the 3
                // units of a character space, and adding 6 the 7 of a word space.
                std::uint64_t start = idleAt + (i > 0 && text[i - 1] == ' ' ? 6 : 2) * u;
                std::uint64_t press = start;
                for (const char element :
                     brenoxex::morse::patternOf(static_cast<std::uint8_t>(text[i]))) {
                    const int line = element == '-' ? brenoxex::kDahLine : brenoxex::kDitLine;
                    keyer.setLines(line, press);
                    // The first tap of a character comes at its start, each later one half a unit
                    // into the element before. Released 0.3 units after the press, at 0.8 units,
                    // it is over before even a dit ends, so the element that follows comes from
                    // the keyer's memory and not from a held paddle.
                    keyer.setLines(0, press + u * 3 / 10);
                    const std::uint64_t end = start + (element == '-' ? 3 : 1) * u;
                    press = start + u / 2; // during this element: keyed after it
                    start = end + u;
                }
                // Spaces in the text skip this, so `idleAt` still belongs to the last character
                // keyed when the next one is placed.
                idleAt = start;
            }
            const std::vector<KeyEdge> edges = keyer.edgesUntil(idleAt + u);
            FistDecoder decoder(kRate);
            if (toldUnit)
                decoder.setUnit(static_cast<double>(u));
            EXPECT_EQ(decode(decoder, edges).text, text + " ")
                << static_cast<int>(mode) << " told the unit: " << toldUnit;
        }
    }
}

} // namespace
