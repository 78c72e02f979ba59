#include "keyer/Conditions.h"

#include "keyer/Mixing.h"
#include "keyer/QrmText.h"
#include "keyer/Renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace brenoxex {

NoiseBand noiseBandOf(double toneHz, double bandwidthHz, int sampleRate) {
    const double highest = 0.45 * sampleRate;
    double low = toneHz - bandwidthHz / 2;
    double high = toneHz + bandwidthHz / 2;
    if (low < kLowestNoiseHz) {
        low = kLowestNoiseHz;
        high = low + bandwidthHz;
    }
    if (high > highest) {
        high = highest;
        low = std::max(kLowestNoiseHz, high - bandwidthHz);
    }
    return {low, high};
}

bool noiseOn(const KeyerSettings& settings) { return settings.noiseSnrDb <= 30; } // NaN: false
bool fadingOn(const KeyerSettings& settings) { return settings.qsbDepth > 0; }
bool qrmOn(const KeyerSettings& settings) { return std::isfinite(settings.qrmLevelDb); }
bool anyConditionOn(const KeyerSettings& settings) {
    return noiseOn(settings) || fadingOn(settings) || qrmOn(settings);
}

namespace {

// Noise peaks reach about four times its RMS; the mix is kept below this.
constexpr double kMixPeak = 0.9;
constexpr double kNoisePeakFactor = 4;

double noiseRmsPerSignal(const KeyerSettings& settings) {
    // The key-down signal's power is A²/2: the noise RMS in the band is A/√2 · 10^(−SNR/20).
    return noiseOn(settings) ? std::pow(10.0, -settings.noiseSnrDb / 20) / std::numbers::sqrt2
                             : 0.0;
}

double qrmPerSignal(const KeyerSettings& settings) {
    return qrmOn(settings) ? std::pow(10.0, settings.qrmLevelDb / 20) : 0.0;
}

} // namespace

float signalLevelFor(const KeyerSettings& settings) {
    const double fits =
        kMixPeak / (1 + qrmPerSignal(settings) + kNoisePeakFactor * noiseRmsPerSignal(settings));
    return fits >= kCleanLevel ? kCleanLevel : static_cast<float>(fits);
}

double qrmToneHz(const KeyerSettings& settings) {
    return std::max(kLowestNoiseHz, std::abs(settings.toneHz + settings.qrmOffsetHz));
}

namespace {

// A level that glides to a new value in a fixed number of samples and then holds it exactly.
struct Ramp {
    float value = 0;
    float target = 0;
    float step = 0;
    int left = 0;

    void glideTo(float goal, int samples) {
        if (goal == target)
            return;
        target = goal;
        left = samples;
        step = (goal - value) / static_cast<float>(samples);
    }
    void jumpTo(float goal) {
        value = target = goal;
        left = 0;
    }
    float next() {
        if (left > 0)
            value = --left == 0 ? target : value + step;
        return value;
    }
    bool silent() const { return left == 0 && value == 0; }
    bool steady() const { return left == 0; }
    // The next out.size() values, as next() would give them one by one.
    void fill(std::span<float> out) {
        std::size_t i = 0;
        for (; i < out.size() && left > 0; ++i)
            out[i] = next();
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), value);
    }
};

// One second-order section, transposed direct form II, in double: narrow bands at 48 kHz put the
// poles too close to the unit circle for float.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;
    double run(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    std::complex<double> response(double omega) const {
        const std::complex<double> z1 = std::polar(1.0, -omega);
        return (b0 + z1 * (b1 + z1 * b2)) / (1.0 + z1 * (a1 + z1 * a2));
    }
};

// A Butterworth bandpass of an eighth-order prototype by the bilinear transform: 95 % of the
// power inside the band, a millionth farther than half a bandwidth out. Its cost is paid once,
// when the noise loops are made.
constexpr int kOrder = 8;
using Sections = std::array<Biquad, kOrder>;

Sections bandpass(NoiseBand band, int sampleRate) {
    const double fs = sampleRate;
    const double low = 2 * fs * std::tan(std::numbers::pi * band.lowHz / fs);
    const double high = 2 * fs * std::tan(std::numbers::pi * band.highHz / fs);
    const double centre = std::sqrt(low * high);
    const double width = high - low;
    const double centreOmega = 2 * std::atan(centre / (2 * fs));
    Sections sections;
    std::size_t count = 0;
    for (int k = 0; k < kOrder; ++k) {
        const std::complex<double> prototype =
            std::polar(1.0, std::numbers::pi * (2 * k + 1 + kOrder) / (2 * kOrder));
        const std::complex<double> pw = prototype * width;
        const std::complex<double> root = std::sqrt(pw * pw - 4 * centre * centre);
        for (const std::complex<double> s : {(pw + root) / 2.0, (pw - root) / 2.0}) {
            if (s.imag() <= 0 || count == sections.size())
                continue;
            const std::complex<double> z = (1.0 + s / (2 * fs)) / (1.0 - s / (2 * fs));
            Biquad& section = sections[count++];
            section.a1 = -2 * z.real();
            section.a2 = std::norm(z);
            section.b0 = 1;
            section.b1 = 0;
            section.b2 = -1;
            const double gain = 1 / std::abs(section.response(centreOmega));
            section.b0 = gain;
            section.b2 = -gain;
        }
    }
    return sections;
}

// The share of the filter's output power that lies inside the band.
double inBandShare(const Sections& sections, NoiseBand band, int sampleRate) {
    constexpr int kSteps = 16384;
    double inside = 0;
    double total = 0;
    for (int i = 0; i < kSteps; ++i) {
        const double hz = (i + 0.5) * sampleRate / 2.0 / kSteps;
        double power = 1;
        for (const Biquad& section : sections)
            power *= std::norm(section.response(2 * std::numbers::pi * hz / sampleRate));
        total += power;
        if (hz >= band.lowHz && hz <= band.highHz)
            inside += power;
    }
    return inside / total;
}

double gaussian(Random& random) {
    // Box–Muller: the filter would make any white noise Gaussian, but wide bands average little.
    const double u = 1 - random.uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * random.uniform());
}

// A loop of band-limited noise whose end runs seamlessly into its start: the tail is cross-faded
// into the head at equal power. Scaled so that its power inside the band is `inBandPower`.
std::vector<float> noiseLoop(std::size_t length, NoiseBand band, int sampleRate, Random& random,
                             double inBandPower) {
    Sections sections = bandpass(band, sampleRate);
    const double share = inBandShare(sections, band, sampleRate);
    auto filtered = [&] {
        double x = gaussian(random);
        for (Biquad& section : sections)
            x = section.run(x);
        return x;
    };
    // Settle the filter first: its ringing lasts a few times 1/bandwidth.
    const auto settle =
        static_cast<std::size_t>(20.0 * sampleRate / std::max(1.0, band.highHz - band.lowHz));
    for (std::size_t i = 0; i < settle; ++i)
        filtered();
    const std::size_t fade = std::min<std::size_t>(length / 8, 4096);
    std::vector<double> samples(length + fade);
    for (double& sample : samples)
        sample = filtered();
    for (std::size_t i = 0; i < fade; ++i) {
        const double angle = std::numbers::pi / 2 * (static_cast<double>(i) + 0.5) / fade;
        samples[i] = samples[i] * std::sin(angle) + samples[length + i] * std::cos(angle);
    }
    samples.resize(length);
    const double power =
        std::inner_product(samples.begin(), samples.end(), samples.begin(), 0.0) / length;
    const double scale = std::sqrt(inBandPower / (power * share));
    std::vector<float> loop(length);
    std::transform(samples.begin(), samples.end(), loop.begin(),
                   [scale](double x) { return static_cast<float>(x * scale); });
    return loop;
}

// Two loops of coprime lengths played together repeat only after days, and each alone is
// seconds long, so no pattern can be heard. Reading them costs far less than filtering live.
struct BandNoise {
    std::vector<float> first;
    std::vector<float> second;
    std::size_t atFirst = 0;
    std::size_t atSecond = 0;
    double toneHz = -1;
    double bandwidthHz = -1;

    bool builtFor(const KeyerSettings& settings) const {
        return !first.empty() && toneHz == settings.toneHz &&
               bandwidthHz == settings.noiseBandwidthHz;
    }
    void build(const KeyerSettings& settings, int sampleRate, Random& random) {
        const NoiseBand band = noiseBandOf(settings.toneHz, settings.noiseBandwidthHz, sampleRate);
        const auto firstLength = static_cast<std::size_t>(5.3 * sampleRate) | 1;
        auto secondLength = static_cast<std::size_t>(3.7 * sampleRate) | 1;
        while (std::gcd(firstLength, secondLength) != 1)
            secondLength += 2;
        // Each loop carries half the power in the band, so that their sum carries all of it.
        first = noiseLoop(firstLength, band, sampleRate, random, 0.5);
        second = noiseLoop(secondLength, band, sampleRate, random, 0.5);
        atFirst = atSecond = 0;
        toneHz = settings.toneHz;
        bandwidthHz = settings.noiseBandwidthHz;
    }
    // Up to `wanted` samples of each loop, side by side, as far as either loop's end; moves on
    // past them and returns how many.
    std::size_t take(std::size_t wanted, const float*& a, const float*& b) {
        const std::size_t run =
            std::min({wanted, first.size() - atFirst, second.size() - atSecond});
        a = first.data() + atFirst;
        b = second.data() + atSecond;
        atFirst = atFirst + run == first.size() ? 0 : atFirst + run;
        atSecond = atSecond + run == second.size() ? 0 : atSecond + run;
        return run;
    }
};

// 0.5 − 0.5·cos(π·x) for x in [0, 1], from a table and straight lines between its points: the
// fading's curve to within three millionths, for a fraction of a cosine's cost (it takes one
// for every chunk).
double raisedCosine(double x) {
    constexpr int kPoints = 512;
    static const std::array<double, kPoints + 1> table = [] {
        std::array<double, kPoints + 1> values{};
        for (int i = 0; i <= kPoints; ++i)
            values[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * i / kPoints);
        return values;
    }();
    const double at = std::clamp(x, 0.0, 1.0) * kPoints;
    const int i = std::min(static_cast<int>(at), kPoints - 1);
    return table[i] + (table[i + 1] - table[i]) * (at - i);
}

// Fading: the gain is 1 − depth·u, where u glides on raised-cosine curves between random points
// in [0, 1] spaced 0.3 … 0.7 of the period apart, so a full fade down and up takes about a period
// and the gain's slope never exceeds depth·π / (2 · 0.3·period).
struct Fading {
    double from = 0;
    double to = 0;
    double at = 0;     // samples into the current stretch
    double length = 1; // samples in the current stretch
    bool begun = false;
    double share = 0; // depthShare() now: each chunk's end is the next one's start

    void begin(Random& random, double periodSamples) {
        from = random.uniform();
        to = from;
        newStretch(random, periodSamples);
        begun = true;
        share = depthShare();
    }
    // Down and up by turns, each to a random depth, so that the period is what it says.
    void newStretch(Random& random, double periodSamples) {
        to = to < 0.5 ? random.between(0.5, 1) : random.between(0, 0.5);
        length = std::max(1.0, periodSamples * random.between(0.3, 0.7));
    }
    double depthShare() const { return from + (to - from) * raisedCosine(at / length); }
    void advance(double samples, Random& random, double periodSamples) {
        at += samples;
        while (at >= length) {
            at -= length;
            from = to;
            newStretch(random, periodSamples);
        }
        share = depthShare();
    }
};

constexpr std::size_t kChunk = kMixChunk;

} // namespace

struct Conditions::State {
    State(int rate, std::uint64_t seed)
        : sampleRate(rate), rampSamples(std::max(1, static_cast<int>(rate * kBandRampMs / 1000))),
          noiseRandom(seed ^ 0x6E6F697365ull), fadingRandom(seed ^ 0x71736Bull),
          qrmRandom(seed ^ 0x71726Dull), qrmText(seed ^ 0x74657874ull), qrm(rate) {}

    const int sampleRate;
    const int rampSamples;
    Random noiseRandom;
    Random fadingRandom;
    Random qrmRandom;
    QrmText qrmText;
    MorseRenderer qrm;
    KeyerSettings qrmSettings;
    std::string qrmPending;
    std::size_t qrmNext = 0;

    bool begun = false;
    Ramp signal;
    Ramp noise;
    Ramp interference;
    Ramp depth;
    BandNoise bandNoise;
    Fading fading;
    std::array<float, kChunk> qrmBlock{};
    // One chunk's levels while they glide, sample by sample, worked out ahead of the mix so
    // that the mix itself is plain arithmetic on arrays.
    std::array<float, kChunk> signalLevels{};
    std::array<float, kChunk> fadingDepths{};
    std::array<float, kChunk> noiseLevels{};
    std::array<float, kChunk> qrmLevels{};

    struct Levels {
        float signal;
        float noise;
        float qrm;
        float fadingDepth;
    };
    Levels levels{};
    std::array<std::uint64_t, 3> levelsKey{};
    bool levelsKnown = false;
    Levels levelsFor(const KeyerSettings& settings);
    void setTargets(const KeyerSettings& settings, bool bandWanted);
    void mix(std::span<float> block, const KeyerSettings& settings);
    void mixChunk(std::span<float> chunk, const KeyerSettings& settings);
    void feedQrm(std::size_t samples, const KeyerSettings& settings);
    void nextQrmTransmission(const KeyerSettings& settings);
};

Conditions::State::Levels Conditions::State::levelsFor(const KeyerSettings& settings) {
    // Asked for every chunk, changed rarely: the powers of ten only when the settings move.
    const std::array<std::uint64_t, 3> key{std::bit_cast<std::uint64_t>(settings.noiseSnrDb),
                                           std::bit_cast<std::uint64_t>(settings.qrmLevelDb),
                                           std::bit_cast<std::uint64_t>(settings.qsbDepth)};
    if (!levelsKnown || key != levelsKey) {
        const float level = signalLevelFor(settings);
        levels = {level, static_cast<float>(level * noiseRmsPerSignal(settings)),
                  static_cast<float>(level * qrmPerSignal(settings)),
                  static_cast<float>(fadingOn(settings) ? std::min(1.0, settings.qsbDepth) : 0.0)};
        levelsKey = key;
        levelsKnown = true;
    }
    return levels;
}

void Conditions::State::setTargets(const KeyerSettings& settings, bool bandWanted) {
    const Levels wanted = levelsFor(settings);
    const float level = wanted.signal;
    const float noiseLevel = wanted.noise * (bandWanted ? 1.0f : 0.0f);
    const float qrmLevel = wanted.qrm * (bandWanted ? 1.0f : 0.0f);
    const float fadingDepth = wanted.fadingDepth;
    if (!begun) {
        // The signal starts at its level; the band fades in, as a receiver's noise would.
        signal.jumpTo(level);
        depth.jumpTo(fadingDepth);
        begun = true;
    }
    signal.glideTo(level, rampSamples);
    depth.glideTo(fadingDepth, rampSamples);
    interference.glideTo(qrmLevel, rampSamples);
    // A new band needs new noise: fade the old one out first, then build and fade in.
    if (noiseLevel > 0 && !bandNoise.builtFor(settings)) {
        if (noise.silent())
            bandNoise.build(settings, sampleRate, noiseRandom);
        else {
            noise.glideTo(0, rampSamples);
            return;
        }
    }
    noise.glideTo(noiseLevel, rampSamples);
}

void Conditions::State::nextQrmTransmission(const KeyerSettings& settings) {
    // Its own fist: a speed near ours, drawn anew for each transmission, and a pause before it.
    qrmSettings = KeyerSettings{};
    qrmSettings.wpm =
        std::clamp(std::round(settings.wpm * qrmRandom.between(0.8, 1.25)), 5.0, 80.0);
    qrmSettings.effectiveWpm = qrmSettings.wpm;
    qrmSettings.riseMs = settings.riseMs;
    qrmSettings.toneHz = qrmToneHz(settings);
    const double wordSpaceS = 4 * 1.2 / qrmSettings.wpm;
    const int pauses = static_cast<int>(std::ceil(qrmRandom.between(0.5, 3.0) / wordSpaceS));
    qrmPending.assign(static_cast<std::size_t>(pauses), ' ');
    qrmPending += qrmText.nextTransmission();
    qrmNext = 0;
}

void Conditions::State::feedQrm(std::size_t samples, const KeyerSettings& settings) {
    // Keep a second of its timeline ahead, so every symbol follows on in time.
    const std::uint64_t needed = qrm.renderedSamples() + samples + sampleRate;
    while (qrm.endSample() < needed) {
        if (qrmNext == qrmPending.size())
            nextQrmTransmission(settings);
        qrmSettings.toneHz = qrmToneHz(settings); // a new offset takes effect at once
        qrm.append(static_cast<std::uint8_t>(qrmPending[qrmNext++]), qrmSettings);
    }
}

void Conditions::State::mixChunk(std::span<float> chunk, const KeyerSettings& settings) {
    const std::size_t n = chunk.size();
    Fade fade;
    if (!depth.silent()) {
        const double period = std::clamp(settings.qsbPeriodS, 0.5, 600.0) * sampleRate;
        if (!fading.begun)
            fading.begin(fadingRandom, period);
        const double from = fading.share;
        fading.advance(static_cast<double>(n), fadingRandom, period);
        fade.from = static_cast<float>(from);
        fade.step = static_cast<float>((fading.share - from) / static_cast<double>(n));
    }
    if (!interference.silent()) {
        feedQrm(n, settings);
        qrm.render(std::span<float>(qrmBlock.data(), n));
    }
    // The levels as one value each while no ramp moves, else one per sample.
    const bool steady =
        signal.steady() && depth.steady() && noise.steady() && interference.steady();
    if (!steady) {
        signal.fill(std::span(signalLevels.data(), n));
        depth.fill(std::span(fadingDepths.data(), n));
        noise.fill(std::span(noiseLevels.data(), n));
        interference.fill(std::span(qrmLevels.data(), n));
    }
    // In runs that end where a noise loop does, so that the mix reads the loops themselves.
    for (std::size_t done = 0; done < n;) {
        BandSources band;
        std::size_t run = n - done;
        if (!noise.silent())
            run = bandNoise.take(run, band.noiseA, band.noiseB);
        if (!interference.silent())
            band.qrm = qrmBlock.data() + done;
        const std::span<float> part = chunk.subspan(done, run);
        const Fade partFade{fade.from + fade.step * static_cast<float>(done), fade.step};
        if (steady)
            mixSteady(part, {signal.value, depth.value, noise.value, interference.value}, band,
                      partFade);
        else
            mixGliding(part,
                       {signalLevels.data() + done, fadingDepths.data() + done,
                        noiseLevels.data() + done, qrmLevels.data() + done},
                       band, partFade);
        done += run;
    }
}

void Conditions::State::mix(std::span<float> block, const KeyerSettings& settings) {
    if (noise.silent() && interference.silent() && depth.silent() && signal.steady()) {
        // Clean: exactly the signal at its level.
        const float level = signal.value;
        for (float& sample : block)
            sample *= level;
        return;
    }
    for (std::size_t at = 0; at < block.size(); at += kChunk)
        mixChunk(block.subspan(at, std::min(kChunk, block.size() - at)), settings);
}

Conditions::Conditions(int sampleRate, std::uint64_t seed)
    : state_(std::make_unique<State>(sampleRate, seed)) {}
Conditions::~Conditions() = default;
Conditions::Conditions(Conditions&&) noexcept = default;
Conditions& Conditions::operator=(Conditions&&) noexcept = default;

void Conditions::process(std::span<float> block, const KeyerSettings& settings) {
    // Settings apply per chunk, so a new one is heard within a few milliseconds.
    for (std::size_t at = 0; at < block.size(); at += kChunk) {
        state_->setTargets(settings, true);
        state_->mix(block.subspan(at, std::min(kChunk, block.size() - at)), settings);
    }
}

std::size_t Conditions::fadeOut(std::span<float> out, const KeyerSettings& settings) {
    State& state = *state_;
    std::size_t written = 0;
    while (written < out.size() && !(state.noise.silent() && state.interference.silent())) {
        state.setTargets(settings, false);
        const std::size_t n = std::min(kChunk, out.size() - written);
        const std::span<float> chunk = out.subspan(written, n);
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        state.mix(chunk, settings);
        written += n;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), 0.0f);
    return written;
}

} // namespace brenoxex
