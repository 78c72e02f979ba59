// The renderer on memory: measured on its own output, against the exact timeline.
#include "keyer/Renderer.h"
#include "keyer/Timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using brenoxex::KeyerSettings;
using brenoxex::MorseRenderer;

struct Keying {
    int rate;
    double wpm, effectiveWpm, toneHz, riseMs;
    KeyerSettings settings() const {
        KeyerSettings s;
        s.wpm = wpm;
        s.effectiveWpm = effectiveWpm;
        s.toneHz = toneHz;
        s.riseMs = riseMs;
        return s;
    }
};

// Measured through the envelope estimate below, which needs edges slow against the tone.
const Keying kMeasurable[] = {
    {48000, 20, 20, 1500, 5}, {48000, 80, 80, 1500, 15}, {48000, 60, 60, 1200, 8},
    {48000, 18, 8, 1500, 10}, {48000, 5, 5, 1400, 15},   {11025, 13, 13, 700, 5},
    {44100, 40, 40, 1300, 4},
};
// Everything else, for what needs no envelope: down to the lowest tone and the shortest edge.
const Keying kOthers[] = {
    {48000, 20, 20, 700, 5},
    {48000, 80, 80, 300, 1},
    {48000, 13, 13, 300, 15},
    {22050, 25, 12, 1000, 3},
};

std::vector<float> renderAll(MorseRenderer& renderer) {
    std::vector<float> out(renderer.endSample() - renderer.renderedSamples() + 100);
    // Odd block sizes: the output must not depend on how it is asked for.
    for (std::size_t at = 0, block = 1; at < out.size(); at += block, block = block * 3 % 1021)
        renderer.render(std::span(out).subspan(at, std::min(block, out.size() - at)));
    return out;
}

std::vector<float> keyText(const std::string& text, const Keying& keying) {
    MorseRenderer renderer(keying.rate);
    for (char c : text)
        renderer.append(static_cast<std::uint8_t>(c), keying.settings());
    return renderAll(renderer);
}

// The amplitude of a sine with a slowly changing envelope, from three samples (Teager-Kaiser):
// s(n)² − s(n−1)·s(n+1) = A² sin² ω, off by at most (A′/sin ω)² where A changes: a few tenths of
// a sample at the half-amplitude points for the keyings measured with it.
std::vector<double> envelopeOf(const std::vector<float>& s, double toneHz, int rate) {
    const double sinOmega = std::sin(2 * std::numbers::pi * toneHz / rate);
    std::vector<double> envelope(s.size(), 0.0);
    for (std::size_t n = 1; n + 1 < s.size(); ++n) {
        const double energy = double{s[n]} * s[n] - double{s[n - 1]} * s[n + 1];
        envelope[n] = std::sqrt(std::max(0.0, energy)) / sinOmega;
    }
    return envelope;
}

struct Crossing {
    double at; // fractional sample
    bool rising;
};

std::vector<Crossing> halfAmplitudeCrossings(const std::vector<double>& envelope) {
    std::vector<Crossing> crossings;
    for (std::size_t n = 1; n < envelope.size(); ++n) {
        const double a = envelope[n - 1] - 0.5, b = envelope[n] - 0.5;
        if ((a < 0) != (b < 0))
            crossings.push_back({static_cast<double>(n - 1) + a / (a - b), b >= 0});
    }
    return crossings;
}

std::string describe(const Keying& k) {
    return std::to_string(k.rate) + " Hz, " + std::to_string(k.wpm) + "/" +
           std::to_string(k.effectiveWpm) + " WPM, " + std::to_string(k.toneHz) + " Hz tone, " +
           std::to_string(k.riseMs) + " ms";
}

TEST(Renderer, HalfAmplitudePointsLieOnTheExactTimeline) {
    const std::string text = "PARIS 0?";
    for (const Keying& keying : kMeasurable) {
        SCOPED_TRACE(describe(keying));
        const std::vector<float> sound = keyText(text, keying);
        const auto crossings =
            halfAmplitudeCrossings(envelopeOf(sound, keying.toneHz, keying.rate));
        brenoxex::Timeline timeline;
        std::vector<brenoxex::Mark> marks;
        for (char c : text)
            if (auto placed = timeline.place(static_cast<std::uint8_t>(c), keying.settings()))
                marks.insert(marks.end(), placed->marks.begin(),
                             placed->marks.begin() + static_cast<long>(placed->count));
        ASSERT_EQ(crossings.size(), 2 * marks.size());
        // The keying starts half an edge into the output, so that the first rise is whole.
        const double origin = std::ceil(std::round(keying.riseMs * keying.rate / 1000) / 2);
        const auto nearest = [&](double seconds) {
            return origin + std::round(seconds * keying.rate);
        };
        double worst = 0;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const Crossing& on = crossings[2 * i];
            const Crossing& off = crossings[2 * i + 1];
            ASSERT_TRUE(on.rising && !off.rising) << i;
            // Each boundary on the sample nearest its exact time, so each length is exact to
            // one sample; 0.5 leaves room for the estimate.
            EXPECT_NEAR(on.at, nearest(marks[i].start), 0.5) << "mark " << i;
            EXPECT_NEAR(off.at, nearest(marks[i].end), 0.5) << "mark " << i;
            const double error = off.at - on.at - (marks[i].end - marks[i].start) * keying.rate;
            worst = std::max(worst, std::fabs(error));
        }
        EXPECT_LE(worst, 1.5);
    }
}

// A hard key-down or key-up is a click: the step from one sample to the next may be no larger
// than the tone at full amplitude plus the steepest point of the raised-cosine edge.
TEST(Renderer, NoStepLargerThanTheEnvelopeAllows) {
    std::vector<Keying> keyings(std::begin(kMeasurable), std::end(kMeasurable));
    keyings.insert(keyings.end(), std::begin(kOthers), std::end(kOthers));
    for (const Keying& base : keyings) {
        for (double riseMs : {1.0, base.riseMs}) {
            Keying keying = base;
            keying.riseMs = riseMs;
            SCOPED_TRACE(describe(keying));
            const std::vector<float> sound = keyText("PARIS ", keying);
            const double omega = 2 * std::numbers::pi * keying.toneHz / keying.rate;
            const double edge = std::max(1.0, std::round(riseMs * keying.rate / 1000));
            const double allowed = std::sin(omega) + std::numbers::pi / (2 * edge) + 1e-6;
            double largest = 0;
            for (std::size_t n = 1; n < sound.size(); ++n)
                largest = std::max(largest, double{std::fabs(sound[n] - sound[n - 1])});
            EXPECT_LE(largest, allowed);
            // Silence at both ends, and the peak at full amplitude somewhere.
            EXPECT_EQ(sound.front(), 0.0f);
            EXPECT_EQ(sound.back(), 0.0f);
            const auto peak = std::max_element(sound.begin(), sound.end());
            EXPECT_NEAR(*peak, 1.0, 1e-3);
        }
    }
}

// The tone from the zero crossings inside a long mark.
double toneInside(const std::vector<float>& sound, std::size_t from, std::size_t to, int rate) {
    std::vector<double> ups;
    for (std::size_t n = from + 1; n < to; ++n)
        if (sound[n - 1] < 0 && sound[n] >= 0)
            ups.push_back(static_cast<double>(n - 1) + sound[n - 1] / (sound[n - 1] - sound[n]));
    if (ups.size() < 2)
        return 0;
    return static_cast<double>(ups.size() - 1) / (ups.back() - ups.front()) * rate;
}

TEST(Renderer, SoundsASineAtTheToneOfEachCharacter) {
    MorseRenderer renderer(48000);
    KeyerSettings settings;
    settings.toneHz = 700;
    renderer.append('t', settings);
    const MorseRenderer::SymbolSamples first = renderer.lastAppended();
    settings.toneHz = 1234;
    settings.wpm = settings.effectiveWpm = 10;
    renderer.append('t', settings);
    const MorseRenderer::SymbolSamples second = renderer.lastAppended();
    const std::vector<float> sound = renderAll(renderer);
    EXPECT_NEAR(toneInside(sound, first.first + 480, first.soundEnd - 480, 48000), 700, 0.1);
    EXPECT_NEAR(toneInside(sound, second.first + 480, second.soundEnd - 480, 48000), 1234, 0.1);
    // The second character's dash is twice as long: 10 WPM from the character on.
    EXPECT_NEAR(static_cast<double>(second.soundEnd - second.first),
                2.0 * static_cast<double>(first.soundEnd - first.first) - 240, 1.0);
    EXPECT_EQ(second.first, first.end - 120); // its rise begins half an edge before the gap ends
}

TEST(Renderer, SymbolsWithoutSoundAddNothing) {
    MorseRenderer renderer(48000);
    const KeyerSettings settings;
    EXPECT_TRUE(renderer.append('e', settings));
    const std::uint64_t end = renderer.endSample();
    for (int code : {int{'\r'}, int{'\n'}, int{'#'}, 0, 0xFF})
        EXPECT_FALSE(renderer.append(static_cast<std::uint8_t>(code), settings)) << code;
    EXPECT_EQ(renderer.endSample(), end);
    EXPECT_TRUE(renderer.append(' ', settings));
    EXPECT_EQ(renderer.endSample(), end + 4 * 2880); // 3 + 4 = 7 units between words
}

std::vector<float> renderNext(MorseRenderer& renderer, std::size_t count) {
    std::vector<float> out(count);
    renderer.render(out);
    return out;
}

// A stream that replaces silence it has queued: the silence taken back is rendered again as if it
// had never been rendered, so the next "e" sounds exactly as if it had come that early.
TEST(Renderer, SilenceTakenBackIsRenderedAgainAsIfNeverRendered) {
    const KeyerSettings settings;
    MorseRenderer probe(48000);
    probe.append('e', settings);
    const std::uint64_t soundEnd = probe.lastAppended().soundEnd;
    const std::uint64_t end = probe.endSample();
    // Where the silence is taken back from: right after the mark, inside the gap after it (the
    // next "e" keeps the timeline's spacing), past the timeline's end (it starts at once).
    for (std::uint64_t from : {soundEnd, (soundEnd + end) / 2, end + 3000}) {
        MorseRenderer straight(48000);
        straight.append('e', settings);
        renderNext(straight, from);
        straight.append('e', settings);

        MorseRenderer rewound(48000);
        rewound.append('e', settings);
        renderNext(rewound, end + 9000);
        ASSERT_TRUE(rewound.rewindTo(from)) << from;
        EXPECT_EQ(rewound.renderedSamples(), from);
        rewound.append('e', settings);

        EXPECT_EQ(rewound.endSample(), straight.endSample()) << from;
        EXPECT_EQ(renderNext(rewound, 20000), renderNext(straight, 20000)) << from;
    }
}

TEST(Renderer, NothingIsTakenBackOfAMarkOrOfWhatWasNeverRendered) {
    const KeyerSettings settings;
    MorseRenderer renderer(48000);
    renderer.append('e', settings);
    const std::uint64_t soundEnd = renderer.lastAppended().soundEnd;
    renderNext(renderer, soundEnd - 100); // the mark is still falling
    for (std::uint64_t from : {std::uint64_t{0}, soundEnd - 101, soundEnd, soundEnd + 1}) {
        EXPECT_FALSE(renderer.rewindTo(from)) << from;
        EXPECT_EQ(renderer.renderedSamples(), soundEnd - 100) << from;
    }
    renderNext(renderer, 5000);
    EXPECT_FALSE(renderer.rewindTo(soundEnd - 1)) << "the mark's last sample";
    EXPECT_EQ(renderer.renderedSamples(), soundEnd + 4900);
}

// A long text keyed at once stays on the timeline to the sample: no rounding adds up.
TEST(Renderer, TheEndOfALongTextIsTheExactTimeRounded) {
    KeyerSettings settings;
    settings.wpm = 37;
    settings.effectiveWpm = 11;
    MorseRenderer renderer(44100);
    brenoxex::Timeline timeline;
    for (int i = 0; i < 2000; ++i)
        for (char c : std::string("PARIS ")) {
            renderer.append(static_cast<std::uint8_t>(c), settings);
            timeline.place(static_cast<std::uint8_t>(c), settings);
        }
    const double exact = 2000 * 60.0 / 11 * 44100;
    EXPECT_NEAR(timeline.end() * 44100, exact, 1e-3);
    const auto origin = static_cast<double>(std::ceil(std::round(5 * 44.1) / 2));
    EXPECT_EQ(static_cast<double>(renderer.endSample()), origin + std::round(exact))
        << renderer.endSample() - static_cast<std::uint64_t>(origin + std::round(exact));
}

} // namespace
