/*
 * Measures what Conditions does to a signal: noise, fading and an interfering station. The tests
 * feed it rendered Morse, silence or a constant 1.0: silence leaves just the added sounds, the
 * constant shows the gain curve, and a run over the signal minus a run over silence gives the
 * signal alone. That subtraction needs the same seed, settings and length in both runs. Levels and
 * frequencies are read from a spectrum built by the helpers below, and separate tests check the
 * clipping in mixSteady and the text from QrmText.
 */
#include "keyer/Conditions.h"
#include "keyer/Mixing.h"
#include "keyer/MorseTable.h"
#include "keyer/QrmText.h"
#include "keyer/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace brenoxex;

// Appends the whole text before asking for endSample(), so the buffer is long enough for all of
// it. A larger minimumSamples makes the result longer than the text needs, for tests that measure
// over a fixed time.
std::vector<float> rendered(const std::string& text, const KeyerSettings& settings, int rate,
                            std::size_t minimumSamples = 0) {
    MorseRenderer renderer(rate);
    for (char c : text)
        renderer.append(static_cast<std::uint8_t>(c), settings);
    std::vector<float> samples(std::max<std::size_t>(renderer.endSample(), minimumSamples));
    renderer.render(samples);
    return samples;
}

// In blocks of an awkward size, as an engine would deliver them.
std::vector<float> processed(std::vector<float> samples, const KeyerSettings& settings, int rate,
                             std::uint64_t seed = 7) {
    // A new object with a fixed seed for each call: two calls with equal settings and lengths must
    // add the same noise, or the tests that subtract one result from the other would measure the
    // noise as well.
    Conditions conditions(rate, seed);
    // The last block takes what is left: 2500 samples go through as 1000, 1000 and 500. The vector
    // came in by value, so the caller's samples stay as they were for later comparison.
    for (std::size_t at = 0; at < samples.size(); at += 1000)
        conditions.process(
            std::span<float>(samples).subspan(at, std::min<std::size_t>(1000, samples.size() - at)),
            settings);
    return samples;
}

// In-place radix-2 transform without scaling. The size must be a power of two, since both the
// reordering and the doubling of `length` rely on halving it down to one.
void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    // Puts the data in bit-reversed order. j counts along with i but carries from the top bit
    // downwards: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges each
    // pair once; without that test the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Joins neighbouring transforms of half the length into one of `length`. w turns by one step
    // per k, and both inputs are read before either output is written, because they share the same
    // two places.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / length);
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> a = data[i + k];
                const std::complex<double> b = data[i + k + length / 2] * w;
                data[i + k] = a + b;
                data[i + k + length / 2] = a - b;
            }
        }
    }
}

// One-sided power spectrum (Welch, Hann window), scaled so that the bins sum to the mean power.
std::vector<double> powerSpectrum(const std::vector<float>& samples, std::size_t from,
                                  std::size_t size = 8192) {
    std::vector<double> window(size);
    double windowPower = 0;
    for (std::size_t i = 0; i < size; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size);
        windowPower += window[i] * window[i];
    }
    std::vector<double> spectrum(size / 2, 0.0);
    int segments = 0;
    std::vector<std::complex<double>> data(size);
    // Segments overlap by half, so samples that the window weakens at the edge of one segment
    // count fully near the middle of the next. From `from` on there must be at least one full
    // segment, since the sums are divided by their number.
    for (std::size_t at = from; at + size <= samples.size(); at += size / 2, ++segments) {
        for (std::size_t i = 0; i < size; ++i)
            data[i] = samples[at + i] * window[i];
        fft(data);
        // The factor 2 adds the mirrored negative frequencies of a real signal. Dividing by size
        // and by the window's summed squares undoes the transform's gain and the window's loss.
        // Bin 0 is left at zero, so a constant offset doesn't count as power.
        for (std::size_t k = 1; k < size / 2; ++k)
            spectrum[k] += 2 * std::norm(data[k]) / (size * windowPower);
    }
    for (double& bin : spectrum)
        bin /= segments;
    return spectrum;
}

double powerBetween(const std::vector<double>& spectrum, int rate, double lowHz, double highHz) {
    // The spectrum holds half as many bins as a segment has samples, so this equals rate / size:
    // 48000 / 8192 is about 5.86 Hz. Bands narrower than a few bins can't be measured well.
    const double binHz = rate / 2.0 / spectrum.size();
    double power = 0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double hz = k * binHz;
        if (hz >= lowHz && hz <= highHz)
            power += spectrum[k];
    }
    return power;
}

double total(const std::vector<double>& spectrum) {
    double sum = 0;
    for (double bin : spectrum)
        sum += bin;
    return sum;
}

KeyerSettings withNoise(double snrDb, double bandwidthHz, double toneHz) {
    KeyerSettings settings;
    settings.noiseSnrDb = snrDb;
    settings.noiseBandwidthHz = bandwidthHz;
    settings.toneHz = toneHz;
    return settings;
}

TEST(Mixing, ClipsOnlyWhatLiesBeyondFullScale) {
    // More samples than one vector step takes, so that the loop's tail is clipped too.
    const std::vector<std::pair<float, float>> cases = {
        {-1e30f, -1}, {-3, -1},         {-1.0001f, -1},   {-1, -1},     {-0.25f, -0.25f},
        {0, 0},       {1e-30f, 1e-30f}, {0.999f, 0.999f}, {1, 1},       {1.0001f, 1},
        {7.5f, 1},    {1e30f, 1},       {-0.5f, -0.5f},   {0.5f, 0.5f}, {2, 1},
        {-2, -1},     {0.75f, 0.75f}};
    std::vector<float> samples;
    for (const auto& [in, out] : cases)
        samples.push_back(in);
    // The 17 cases leave one sample over after vector steps of 4, 8 or 16. The comparison below is
    // exact, so values within full scale must pass unchanged, down to 1e-30.
    mixSteady(samples, {1, 0, 0, 0}, BandSources{}, Fade{});
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(samples[i], cases[i].second) << "from " << cases[i].first;
}

TEST(Conditions, AllOffIsExactlyTheCleanLevel) {
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> clean(20000);
    for (float& sample : clean)
        sample = value(generator);
    KeyerSettings settings;
    settings.noiseSnrDb = 31; // above 30 dB: off
    const std::vector<float> out = processed(clean, settings, 48000);
    for (std::size_t i = 0; i < clean.size(); ++i)
        ASSERT_EQ(out[i], clean[i] * kCleanLevel) << i;
}

struct NoiseCase {
    double snrDb, bandwidthHz, toneHz;
    int rate;
};

// The SNR as a listener's filter of that bandwidth would see it: the key-down signal's power
// against the noise's power inside the band, both measured on the output.
TEST(Conditions, NoiseHasTheSnrInItsBandAndStaysThere) {
    // The cases reach both ends of the SNR and bandwidth ranges, and include bands that can't be
    // centred on the tone: 2000 Hz around 300 Hz would begin at −700 Hz. The power is therefore
    // measured in the band noiseBandOf gives.
    const NoiseCase cases[] = {{-10, 500, 700, 11025},  {0, 100, 700, 48000},
                               {10, 3000, 1500, 11025}, {30, 500, 300, 11025},
                               {6, 2000, 300, 48000},   {-3, 250, 1000, 8000}};
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snrDb << " dB in " << c.bandwidthHz << " Hz at "
                                        << c.toneHz << " Hz, " << c.rate << " Hz");
        const KeyerSettings settings = withNoise(c.snrDb, c.bandwidthHz, c.toneHz);
        const std::vector<float> clean = rendered("0 0 0 0 0 0 0 0 0 0 0 0", settings, c.rate,
                                                  static_cast<std::size_t>(c.rate) * 30);
        const std::vector<float> noisy = processed(clean, settings, c.rate);
        const std::vector<float> noiseOnly =
            processed(std::vector<float>(clean.size(), 0.0f), settings, c.rate);
        // With the same noise in both runs, the difference is the keyed tone alone. Its largest
        // value is the key-down amplitude A, and a sine of that amplitude has the power A² / 2.
        float peak = 0;
        for (std::size_t i = 0; i < clean.size(); ++i)
            peak = std::max(peak, std::abs(noisy[i] - noiseOnly[i]));
        const double signalPower = peak * peak / 2.0;

        // Leaves out the first tenth of a second, so that the way the noise starts has no part in
        // its measured level.
        const std::vector<double> spectrum = powerSpectrum(noiseOnly, c.rate / 10);
        const NoiseBand band = noiseBandOf(c.toneHz, c.bandwidthHz, c.rate);
        const double inBand = powerBetween(spectrum, c.rate, band.lowHz, band.highHz);
        EXPECT_NEAR(10 * std::log10(signalPower / inBand), c.snrDb, 1.0);

        const double all = total(spectrum);
        EXPECT_LT(1 - inBand / all, 0.06) << "outside the band";
        const double width = band.highHz - band.lowHz;
        // Widens the band by half its width on each side, 450 to 950 Hz becoming 200 to 1200 Hz.
        // Less than 0.05 % of the power, about −33 dB, may lie beyond that, while the band's own
        // slopes are allowed 6 %.
        const double far =
            all - powerBetween(spectrum, c.rate, band.lowHz - width / 2, band.highHz + width / 2);
        EXPECT_LT(far / all, 0.0005) << "farther than half a bandwidth from it";
        for (std::size_t i = 0; i < noisy.size(); ++i)
            ASSERT_LE(std::abs(noisy[i]), 1.0f);
    }
}

// The noise comes from loops that start again every few seconds, without a seam: a step there
// would show as a spike in the second difference, which noise in a narrow band far below the
// sample rate keeps small (here under a quarter of its RMS).
TEST(Conditions, NoiseLoopsStartAgainWithoutASeam) {
    constexpr int kRate = 48000;
    const KeyerSettings settings = withNoise(0, 500, 700);
    // Ten seconds: each loop starts again at least once.
    const std::vector<float> noise =
        processed(std::vector<float>(std::size_t{10} * kRate, 0.0f), settings, kRate);
    double power = 0;
    for (float sample : noise)
        power += double{sample} * sample;
    const double rms = std::sqrt(power / static_cast<double>(noise.size()));
    double worst = 0;
    // For a sine at 950 Hz the second difference is about (2π · 950 / 48000)² ≈ 0.015 of its
    // amplitude, while a sudden jump shows up at nearly its full height. That leaves the limit far
    // from both.
    for (std::size_t i = 1; i + 1 < noise.size(); ++i)
        worst = std::max(worst, std::abs(double{noise[i + 1]} - 2.0 * noise[i] + noise[i - 1]));
    EXPECT_LT(worst, 0.25 * rms);
}

TEST(Conditions, NoiseBandStaysAboveZeroAndBelowNyquist) {
    const NoiseBand low = noiseBandOf(300, 3000, 11025);
    EXPECT_DOUBLE_EQ(low.lowHz, kLowestNoiseHz);
    EXPECT_DOUBLE_EQ(low.highHz, kLowestNoiseHz + 3000);
    // 1500 ± 500 Hz would reach 2000 Hz, half the sample rate. The band is moved down to end at
    // 1800 Hz and keeps its width, so it begins at 800 Hz; the low case above is moved up in the
    // same way.
    const NoiseBand high = noiseBandOf(1500, 1000, 4000);
    EXPECT_DOUBLE_EQ(high.highHz, 1800);
    EXPECT_DOUBLE_EQ(high.lowHz, 800);
    const NoiseBand centred = noiseBandOf(700, 500, 48000);
    EXPECT_DOUBLE_EQ(centred.lowHz, 450);
    EXPECT_DOUBLE_EQ(centred.highHz, 950);
}

struct FadingCase {
    double depth, periodS;
};

// A steady input of 1.0 comes out as the fading gain itself times the clean level.
TEST(Conditions, FadingReachesItsDepthSmoothlyAtItsPeriod) {
    constexpr int kRate = 8000;
    const FadingCase cases[] = {{0.3, 2}, {0.7, 10}, {1.0, 30}, {0.5, 5}};
    for (const FadingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", period " << c.periodS);
        KeyerSettings settings;
        settings.qsbDepth = c.depth;
        settings.qsbPeriodS = c.periodS;
        // Sixty nominal periods, enough for the extremes to come close to the full depth and for
        // the turns to give a fair average period.
        const auto samples = static_cast<std::size_t>(60 * c.periodS * kRate);
        const std::vector<float> gain =
            processed(std::vector<float>(samples, 1.0f), settings, kRate);
        const auto [low, high] = std::minmax_element(gain.begin(), gain.end());
        EXPECT_NEAR(*high, kCleanLevel, 0.05 * kCleanLevel);
        EXPECT_NEAR(1 - *low / *high, c.depth, 0.05);

        // The steepest step the curve may take, and the keying edge's own at 15 ms.
        const double allowed = kCleanLevel * c.depth * std::numbers::pi / (0.6 * c.periodS * kRate);
        // Both limits are the steepest slope of a raised cosine, π/2 times height over duration.
        // The edge covers the full level in 15 ms, 120 samples here; the fading may cross its
        // depth in no less than 0.3 of its period.
        const double edge = kCleanLevel * std::numbers::pi / (2 * 0.015 * kRate);
        double steepest = 0;
        int turns = 0;
        float direction = 0;
        for (std::size_t i = 1; i < gain.size(); ++i) {
            const float step = gain[i] - gain[i - 1];
            steepest = std::max(steepest, std::abs(double(step)));
            if (step == 0)
                continue; // flat at a turn: compare with the last real step
            // A change of sign between steps is a turn. The first step meets direction 0, so it
            // never counts as one.
            if (step * direction < 0)
                ++turns;
            direction = step;
        }
        EXPECT_LE(steepest, allowed * 1.05);
        EXPECT_LT(steepest, edge / 50);
        // One cycle has two turns, a top and a bottom: 120 turns in 120 s make 60 cycles of 2 s.
        // The wide bounds below leave room for cycles of unequal length.
        const double period = samples / double(kRate) / (turns / 2.0);
        EXPECT_GT(period, 0.7 * c.periodS);
        EXPECT_LT(period, 1.4 * c.periodS);
    }
}

TEST(Conditions, TurningFadingOnMidwayGlidesInsteadOfStepping) {
    constexpr int kRate = 48000;
    Conditions conditions(kRate, 1);
    KeyerSettings settings;
    std::vector<float> block(480, 1.0f);
    conditions.process(block, settings);
    float last = block.back();
    settings.qsbDepth = 1;
    settings.qsbPeriodS = 2;
    double steepest = 0;
    float lowest = 1;
    for (int i = 0; i < 20; ++i) {
        std::fill(block.begin(), block.end(), 1.0f);
        conditions.process(block, settings);
        // `last` carries over from block to block, and from the block before fading was switched
        // on, so a jump at a block's border is caught like one inside it.
        for (float sample : block) {
            steepest = std::max(steepest, std::abs(double(sample) - last));
            lowest = std::min(lowest, sample);
            last = sample;
        }
    }
    EXPECT_LT(lowest, kCleanLevel) << "fading never started";
    // The whole change of depth takes kBandRampMs; the curve itself is far slower.
    EXPECT_LE(steepest, kCleanLevel / (Conditions::kBandRampMs / 1000 * kRate) * 1.05);
}

struct QrmCase {
    double offsetHz, levelDb, toneHz;
};

TEST(Conditions, InterfererKeysAtItsOffsetAndLevel) {
    constexpr int kRate = 11025;
    const QrmCase cases[] = {{400, 0, 700}, {-300, -10, 700}, {1000, 6, 500}, {-900, -20, 600}};
    for (const QrmCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetHz << " Hz, " << c.levelDb << " dB");
        KeyerSettings settings;
        settings.toneHz = c.toneHz;
        settings.qrmOffsetHz = c.offsetHz;
        settings.qrmLevelDb = c.levelDb;
        const std::vector<float> qrm =
            processed(std::vector<float>(40 * kRate, 0.0f), settings, kRate);
        const std::vector<double> spectrum = powerSpectrum(qrm, 0, 16384);
        // Keyed bursts spread the line by a few hertz each side: its centre is the tone.
        const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
        const double binHz = kRate / 2.0 / spectrum.size();
        // A tone below zero is heard at its mirrored frequency: 600 − 900 = −300 Hz sounds at 300
        // Hz.
        const double expectedHz = std::abs(c.toneHz + c.offsetHz);
        EXPECT_NEAR(peak * binHz, expectedHz, 5);
        double power = 0;
        double moment = 0;
        // The power-weighted mean frequency within 40 Hz of the tone. It is steadier than the
        // highest bin, which keying can shift by a few hertz, so it is held to 1 Hz instead of 5.
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            if (std::abs(k * binHz - expectedHz) < 40) {
                power += spectrum[k];
                moment += spectrum[k] * k * binHz;
            }
        EXPECT_NEAR(moment / power, expectedHz, 1);
        EXPECT_GT(power / total(spectrum), 0.8);

        float loudest = 0;
        std::size_t sounding = 0;
        for (float sample : qrm) {
            loudest = std::max(loudest, std::abs(sample));
            sounding += std::abs(sample) > 0;
        }
        // The level is relative to the signal's amplitude, hence the division by 20: −20 dB gives
        // a tenth of it, 6 dB about twice.
        const double expected = signalLevelFor(settings) * std::pow(10.0, c.levelDb / 20);
        EXPECT_NEAR(loudest, expected, 0.02 * expected);
        // Keyed text with pauses, not a carrier.
        EXPECT_GT(sounding, qrm.size() / 5);
        EXPECT_LT(sounding, qrm.size() * 4 / 5);
    }
}

// Switched on at its defaults, the interferer is heard inside the noise, not in clean silence
// beside it.
TEST(Conditions, TheDefaultInterfererLiesInsideTheDefaultNoiseBand) {
    // With the default 700 Hz tone, 500 Hz bandwidth and 200 Hz offset, the interferer sounds at
    // 900 Hz in a band from 450 to 950 Hz. Changing one of these defaults can push it out.
    const KeyerSettings defaults;
    for (int rate : {48000, 11025}) {
        const NoiseBand band = noiseBandOf(defaults.toneHz, defaults.noiseBandwidthHz, rate);
        EXPECT_GT(qrmToneHz(defaults), band.lowHz) << rate;
        EXPECT_LT(qrmToneHz(defaults), band.highHz) << rate;
    }
}

// Conditions change the sound, never the timing: the clean signal comes out at the same samples,
// scaled by a gain, whatever else is on.
TEST(Conditions, ElementTimingIsTheSameWithConditionsOnAndOff) {
    constexpr int kRate = 11025;
    const std::string text = "cq de dl1abc = ur 599 5nn +";
    KeyerSettings off;
    off.wpm = 25;
    off.effectiveWpm = 15;
    KeyerSettings on = off;
    on.noiseSnrDb = 3;
    on.qsbDepth = 0.5;
    on.qsbPeriodS = 2;
    on.qrmLevelDb = -6;
    on.qrmOffsetHz = -250;
    const std::vector<float> clean = rendered(text, off, kRate);
    // The renderer must give the same samples whether or not conditions are set, since the
    // comparison below uses one clean signal for both.
    ASSERT_EQ(rendered(text, on, kRate), clean);

    const std::vector<float> mixed = processed(clean, on, kRate);
    const std::vector<float> band = processed(std::vector<float>(clean.size(), 0.0f), on, kRate);
    const float level = signalLevelFor(on);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const float signal = mixed[i] - band[i];
        // Where the key is up, both runs must give identical samples, so the difference is exactly
        // zero. A mark lengthened or moved by even one sample would show here.
        if (clean[i] == 0)
            ASSERT_EQ(signal, 0.0f) << i;
        else if (std::abs(clean[i]) > 0.05f) {
            // Weak samples are passed over, because dividing by them would magnify rounding
            // errors. At depth 0.5 the gain has to stay between half the level and the full level.
            const float gain = signal / clean[i];
            ASSERT_GE(gain, level * (1 - on.qsbDepth) - 1e-3) << i;
            ASSERT_LE(gain, level + 1e-3) << i;
        }
    }
}

TEST(Conditions, FadeOutEndsTheBandWithoutAStep) {
    constexpr int kRate = 48000;
    Conditions conditions(kRate, 5);
    KeyerSettings settings;
    settings.noiseSnrDb = 0;
    settings.qrmLevelDb = 0;
    std::vector<float> block(4800, 0.0f);
    conditions.process(block, settings);
    double before = 0;
    for (float sample : block)
        before += sample * sample;
    // Filled with ones, so that the zeros expected after `written` must come from fadeOut itself
    // and not from the buffer's first contents.
    std::vector<float> tail(4800, 1.0f);
    const std::size_t written = conditions.fadeOut(tail, settings);
    EXPECT_LT(written, tail.size());
    EXPECT_GE(written, static_cast<std::size_t>(Conditions::kBandRampMs / 1000 * kRate));
    double start = 0;
    double end = 0;
    // Compares the energy of the first and last 100 samples written. Under a hundredth of the
    // energy means under a tenth of the amplitude, so the band has nearly died away where it
    // stops.
    for (std::size_t i = 0; i < 100; ++i) {
        start += tail[i] * tail[i];
        end += tail[written - 100 + i] * tail[written - 100 + i];
    }
    EXPECT_GT(start, 0);
    EXPECT_LT(end, start / 100);
    for (std::size_t i = written; i < tail.size(); ++i)
        ASSERT_EQ(tail[i], 0.0f);
    // Once faded out, the band has nothing left to fade, so a second call writes nothing. The next
    // process() call has to start it again from near zero.
    EXPECT_EQ(conditions.fadeOut(tail, settings), 0u);
    // The band comes back, fading in.
    std::fill(block.begin(), block.end(), 0.0f);
    conditions.process(block, settings);
    EXPECT_LT(std::abs(block[0]), 0.01f);
    EXPECT_GT(*std::max_element(block.begin(), block.end()), 0.01f);
}

TEST(QrmText, IsPlausibleKeyableAndRepeatsWithItsSeed) {
    QrmText first(42);
    QrmText again(42);
    QrmText other(43);
    // Matches call signs such as DL1ABC: one or two letters, one or two digits, then one to three
    // letters. The search accepts it anywhere in a transmission.
    const std::regex call("[A-Z]{1,2}[0-9]?[0-9][A-Z]{1,3}");
    std::set<std::string> kinds;
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        const std::string text = first.nextTransmission();
        ASSERT_EQ(text, again.nextTransmission());
        differs = differs || text != other.nextTransmission();
        for (char c : text)
            ASSERT_TRUE(c == ' ' ||
                        morse::kindOf(static_cast<std::uint8_t>(c)) == morse::Kind::Keyed)
                << text;
        // Collects which of the five typical words have turned up. The set keeps each once, so a
        // size of 5 at the end means that 200 transmissions contained them all.
        for (const char* word : {"CQ", "RST", "73", "5NN", "QRZ?"})
            if (text.find(word) != std::string::npos)
                kinds.insert(word);
        std::smatch match;
        EXPECT_TRUE(std::regex_search(text, match, call)) << text;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(kinds.size(), 5u);
}

} // namespace
