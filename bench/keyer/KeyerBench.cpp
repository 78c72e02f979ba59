// Figures for the keyer (issues 2, 3 and 13). Prints; asserts nothing.
//
//   throughput  a send of 1,000,000 groups composed as field 1 does, put through
//               _BrenoxPutSymToTxBuffer with keying held: symbols per second, peak memory
//   timing [SECONDS [WPM [EFFECTIVE]]]
//               "PARIS " keyed for SECONDS (default 60) at 5, 13, 20, 40, 60 and 80 WPM and at
//               18/8 WPM Farnsworth, through a PulseAudio server with a 48 kHz null sink started
//               here, recorded from its monitor with parec and measured on the recording: every
//               element against its ideal length, the PARIS period against 60 / effective
//               speed, the tone, dropouts (gaps inside a tone), put-to-sound and CPU. Once idle
//               and once with two busy loops on the two cores; the same for `cw` (unixcw's
//               keyer, which keys at most 60 WPM and has a letter gap in whole dots instead of
//               Farnsworth timing) side by side. With WPM, only that speed. BENCH_KEYER_VERBOSE=1
//               lists every element; BENCH_KEYER_KEEP=FILE keeps the last recording (raw float).
//
// Each keying run is a process of its own, as in the program.
#include "bench/support/BusyCores.h"
#include "bench/support/ProcessMemory.h"
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/SoundEngine.h"
#include "keyer/Timeline.h"
#include "keyer/brenoxex.h"
#include "practice/GroupComposer.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
// Takes its own copy, so the caller's order survives the sort. The list must not be empty; for an
// even count it returns the upper of the two middle values, and for seven runs index 3, the fourth
// smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---------------------------------------------------------------------------------------------
// Throughput

void throughput() {
    constexpr int kGroups = 1'000'000;
    constexpr int kRuns = 7;
    const std::u16string set = u"abcdefghijklmnopqrstuvwxyz01234579=?/."; // session 11, field 1
    const std::u16string separator = practice::groupSeparator(false, u"");

    // Read before the first call that touches the exchange, so the difference from the next
    // reading is what the exchange adds.
    const long rssBefore = processStatusKiB("VmRSS");
    brenoxex::holdKeying();
    const long rssExchange = processStatusKiB("VmRSS");

    std::vector<double> sends;
    std::size_t puts = 0;
    std::size_t accepted = 0;
    for (int run = 0; run < kRuns; ++run) {
        brenoxex::holdKeying(); // empties both buffers
        // Each run draws from its own seed; run 0 uses 12345, the seed used again below to compose
        // the symbols beforehand.
        practice::RandomDraw draw(12345 + run);
        // Both counters start afresh in every run, so after the loop they hold the last run's
        // figures and not a sum over all seven.
        puts = accepted = 0;
        const auto start = Clock::now();
        practice::composeGroups(kGroups, set, separator, draw, [&](std::uint8_t symbol) {
            // The return value of the put is added up as the number accepted, while puts counts
            // every call; the difference is printed as dropped.
            accepted += static_cast<std::size_t>(_BrenoxPutSymToTxBuffer(symbol));
            ++puts;
        });
        sends.push_back(msSince(start));
    }
    const long peakAfterSends = processStatusKiB("VmHWM");

    // The same symbols composed beforehand: the exchange's own share.
    std::vector<std::uint8_t> symbols;
    // Sized from the last run's count so that growing the vector does not copy it over and over.
    symbols.reserve(puts);
    practice::RandomDraw draw(12345);
    practice::composeGroups(kGroups, set, separator, draw,
                            [&](std::uint8_t symbol) { symbols.push_back(symbol); });
    std::vector<double> putsOnly;
    std::vector<double> putsBelowCapacity;
    for (int run = 0; run < kRuns; ++run) {
        brenoxex::holdKeying();
        auto start = Clock::now();
        // The index is not checked against symbols, so kGroups must stay large enough to compose
        // at least kCapacity symbols. This run stays within the buffer, while the next one also
        // times the puts that find it full.
        for (std::size_t i = 0; i < brenoxex::Exchange::kCapacity; ++i)
            _BrenoxPutSymToTxBuffer(symbols[i]);
        putsBelowCapacity.push_back(msSince(start));
        brenoxex::holdKeying();
        start = Clock::now();
        for (std::uint8_t symbol : symbols)
            _BrenoxPutSymToTxBuffer(symbol);
        putsOnly.push_back(msSince(start));
    }

    // As in the program: the engine running (silent), waking on every put.
    brenoxex::Exchange::instance().useEngine(
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{false, nullptr}));
    // The engine is handed over before init, which therefore starts with this silent one. It has
    // no probe, as nothing here needs the start times.
    brenoxex::Exchange::instance().init(1);
    std::vector<double> live;
    for (int run = 0; run < kRuns; ++run) {
        // The call in the condition does the work: it takes symbols out until -1 reports the
        // buffer empty. Calling holdKeying here would empty it too, but would also put keying back
        // on hold, and this loop is meant to measure with the engine running.
        while (_BrenoxGetSymFromTxBuffer() != -1) {
        }
        practice::RandomDraw liveDraw(12345 + run);
        const auto start = Clock::now();
        practice::composeGroups(kGroups, set, separator, liveDraw,
                                [&](std::uint8_t symbol) { _BrenoxPutSymToTxBuffer(symbol); });
        live.push_back(msSince(start));
    }
    brenoxex::holdKeying();

    const double sendMs = median(sends);
    std::printf("== throughput: a send of %d groups, keying held (median of %d runs)\n", kGroups,
                kRuns);
    std::printf("  symbols put        %zu (accepted %zu = buffer capacity, dropped %zu)\n", puts,
                accepted, puts - accepted);
    std::printf("  elapsed            %.1f ms (min %.1f, max %.1f)   goal < 200 ms\n", sendMs,
                *std::min_element(sends.begin(), sends.end()),
                *std::max_element(sends.begin(), sends.end()));
    // Puts per millisecond divided by 1000 are millions per second: 6,000,000 puts in 150 ms are
    // 40,000 per ms, or 40 million per second.
    std::printf("  symbols per second %.1f million\n", static_cast<double>(puts) / sendMs / 1e3);
    // Milliseconds times 1e6 are nanoseconds, then shared out over the puts: 30 ms for 6,000,000
    // puts would be 5 ns each.
    std::printf("  of which puts alone %.1f ms for all %zu (%.1f ns a put); the first %zu, all "
                "accepted: %.1f ms (%.1f ns a put)\n",
                median(putsOnly), symbols.size(),
                median(putsOnly) * 1e6 / static_cast<double>(symbols.size()),
                brenoxex::Exchange::kCapacity, median(putsBelowCapacity),
                median(putsBelowCapacity) * 1e6 /
                    static_cast<double>(brenoxex::Exchange::kCapacity));
    std::printf("  the same send with the engine keying (silent) instead of held: %.1f "
                "ms\n",
                median(live));
    std::printf("  memory             RSS %ld KiB before the exchange, %ld KiB with it (two "
                "buffers of %zu KiB); peak RSS after the sends %ld KiB\n",
                rssBefore, rssExchange, brenoxex::Exchange::kCapacity / 1024, peakAfterSends);
}

// ---------------------------------------------------------------------------------------------
// Timing: child side

// ---------------------------------------------------------------------------------------------
// Timing: the keying child (ours)

class StartTimes final : public brenoxex::KeyingProbe {
public:
    // Keeps the time at which each symbol is heard, as the engine reports it. The mutex lets
    // childKey poll the list while the engine adds to it.
    void symbolStarts(std::uint8_t, Clock::time_point heardAt) override {
        std::lock_guard lock(mutex_);
        starts_.push_back(heardAt);
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return starts_.size();
    }
    Clock::time_point last() const {
        std::lock_guard lock(mutex_);
        // Needs at least one recorded start, since back() on an empty vector is undefined;
        // childKey calls it only after count() has grown.
        return starts_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> starts_;
};

// User plus system time of the whole process, so the threads of the engine are counted along with
// the one that asks.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Looks rarely: the CPU of this process while keying is one of the figures.
void waitUntilIdle() {
    while (_BrenoxKeyerBusy() == 1)
        std::this_thread::sleep_for(20ms);
}

// Keys three single "e" (put-to-sound), three seconds of silence, then `words` times "PARIS ".
int childKey(double wpm, double effectiveWpm, int words) {
    // The engine gets the probe by address and calls it while keying.
    StartTimes probe;
    auto engine =
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{true, &probe});
    // Taken before the unique_ptr is moved away. The move hands over ownership but leaves the
    // object where it is, so the statistics can still be read through this reference.
    const brenoxex::SoundEngine& sound = *engine;
    brenoxex::Exchange::instance().useEngine(std::move(engine));
    const auto initStart = Clock::now();
    const int result = _BrenoxExchangeInit(1);
    const double initMs = msSince(initStart);
    _BrenoxSetKeyerValue("wpm", wpm);
    _BrenoxSetKeyerValue("effective_wpm", effectiveWpm);
    // A null sink started moments ago sleeps up to 2 s before it first takes data: measure
    // from the moment the stream flows.
    const auto flowDeadline = Clock::now() + 10s;
    // Half a second's worth of frames counts as flowing. After ten seconds the loop gives up and
    // the run goes on regardless, so a stream that never flows shows up in the figures instead of
    // ending the child here.
    while (sound.stats().framesWritten < brenoxex::kSampleRate / 2 && Clock::now() < flowDeadline)
        std::this_thread::sleep_for(10ms);
    std::vector<double> putToSound;
    for (int i = 0; i < 3; ++i) {
        // The count is taken before the put, so any rise after it belongs to this symbol. This
        // works because the buffer is idle: waitUntilIdle has let the previous "e" finish.
        const std::size_t before = probe.count();
        const auto put = Clock::now();
        _BrenoxPutSymToTxBuffer('e');
        while (probe.count() == before)
            std::this_thread::sleep_for(1ms);
        // Uses the time the probe was given, not the time the loop noticed it, so the 1 ms polling
        // step does not enter the figure.
        putToSound.push_back(msBetween(put, probe.last()));
        waitUntilIdle();
        std::this_thread::sleep_for(2s); // past the gap after it: the next one starts at once
    }
    std::this_thread::sleep_for(3s); // marks the start of the PARIS block in the recording
    const double cpuBefore = cpuSeconds();
    const auto keyingStart = Clock::now();
    for (int w = 0; w < words; ++w)
        for (char c : std::string("PARIS "))
            _BrenoxPutSymToTxBuffer(c);
    waitUntilIdle();
    const double keyingS = msSince(keyingStart) / 1000;
    // Share of one core: 0.3 s of CPU time over 60 s of keying is 0.5 %. Start-up and the three
    // single tones lie before cpuBefore and are left out.
    const double cpuPercent = (cpuSeconds() - cpuBefore) / keyingS * 100;
    const brenoxex::SoundStats stats = sound.stats();
    // keyOurs reads this line back with sscanf, so the seven fields, their order and their types
    // must change in both places together.
    std::printf("result %d %.2f %.1f %.1f %.1f %llu %.3f\n", result, initMs, median(putToSound),
                *std::max_element(putToSound.begin(), putToSound.end()), stats.latencyMs,
                static_cast<unsigned long long>(stats.underruns), cpuPercent);
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Timing: the parent

// Runs `command` to its end with its output thrown away; whether it exited with 0.
bool commandWorks(const std::vector<std::string>& command, ChildOptions options) {
    // The options are a copy, so redirecting the output here does not affect the caller's. The
    // parent closes its descriptor once the child has been started with it.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.output = options.error = devNull;
    ChildProcess child(command, options);
    close(devNull);
    return exitedCleanly(child.wait());
}

// Must agree with the rate parec is told to record at and with that of the null sink; every sample
// index is turned into seconds through it.
constexpr double kRate = 48000;
// The envelope scale in marksOf depends on this pitch, and cw is told to use it with -t.
constexpr double kToneHz = 700;

struct Setting {
    double wpm, effectiveWpm;
};

// With ok false only the note is printed and the figures mean nothing. With ok true the note may
// still carry a remark, which printRow puts at the end of the row.
struct Analysis {
    bool ok = false;
    std::string note;
    std::size_t elements = 0;
    double maxErrorMs = 0, sdMs = 0;
    double periodErrorPercent = 0;
    std::size_t dropouts = 0;
    double toneHz = 0;
};

struct Mark {
    double on, off; // seconds
};

// Half-amplitude crossings of the tone's envelope (Teager-Kaiser estimate, see RendererTest).
std::vector<Mark> marksOf(const std::vector<float>& x) {
    // For a sine of amplitude A and step w per sample, x[n]^2 - x[n-1]*x[n+1] equals A^2 *
    // sin(w)^2 at every sample. Its root divided by sin(w) is therefore A itself, from three
    // samples and without smoothing that would blur the edges. Noise can make the difference
    // negative, hence the clamp to 0 before the root.
    const double sinOmega = std::sin(2 * M_PI * kToneHz / kRate);
    std::vector<double> envelope(x.size(), 0.0);
    for (std::size_t n = 1; n + 1 < x.size(); ++n)
        envelope[n] =
            std::sqrt(std::max(0.0, double{x[n]} * x[n] - double{x[n - 1]} * x[n + 1])) / sinOmega;
    std::vector<double> sorted(envelope);
    // The level 99.9 % of the way up stands for full amplitude, so that a few stray peaks do not
    // set the threshold as a plain maximum would. In 60 s, or 2,880,000 samples, that is index
    // 2,877,120. It needs tones in clearly more than a thousandth of the recording. The search
    // reorders its input, so it works on a copy.
    const std::size_t at = sorted.size() * 999 / 1000;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(at), sorted.end());
    const double half = sorted[at] / 2;
    std::vector<Mark> marks;
    bool on = false;
    double start = 0;
    for (std::size_t n = 1; n < envelope.size(); ++n) {
        const double a = envelope[n - 1] - half, b = envelope[n] - half;
        if ((a < 0) == (b < 0))
            continue;
        // Places the crossing between two samples by a straight line: with a = -0.1 and b = 0.3 it
        // lies 0.25 of a sample after n - 1. The signs differ here, so a - b cannot be zero.
        const double t = (static_cast<double>(n - 1) + a / (a - b)) / kRate;
        if (b >= 0 && !on) {
            start = t;
            on = true;
        } else if (b < 0 && on) {
            // A mark is stored only when its tone ends, so one still sounding at the end of the
            // recording is left out.
            marks.push_back({start, t});
            on = false;
        }
    }
    return marks;
}

// Mean frequency over all marks, from upward zero crossings. Periods and time are summed before
// dividing, so long marks weigh more than short ones; 0 means that no mark held two crossings.
double toneOf(const std::vector<float>& x, const std::vector<Mark>& marks) {
    double periods = 0, seconds = 0;
    for (const Mark& mark : marks) {
        // Only the middle three fifths are used, away from the rising and falling edges. A 60 ms
        // dot loses 12 ms at each end, and the 36 ms left hold about 25 periods at 700 Hz.
        const double margin = (mark.off - mark.on) / 5;
        const auto from = static_cast<std::size_t>((mark.on + margin) * kRate);
        const auto to = static_cast<std::size_t>((mark.off - margin) * kRate);
        double first = -1, last = -1;
        int ups = 0;
        for (std::size_t n = from + 1; n < to && n < x.size(); ++n) {
            if (x[n - 1] < 0 && x[n] >= 0) {
                const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
                if (first < 0)
                    first = t;
                last = t;
                ++ups;
            }
        }
        // The time from the first crossing to the last spans one period fewer than there are
        // crossings, and a single crossing spans none.
        if (ups > 1) {
            periods += ups - 1;
            seconds += (last - first) / kRate;
        }
    }
    return seconds > 0 ? periods / seconds : 0;
}

// "PARIS": P .--.  A .-  R .-.  I ..  S ... : each mark in units, and where each letter begins.
constexpr std::array<int, 14> kParisMarks{1, 3, 3, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1};
constexpr std::array<std::size_t, 4> kLetterStarts{4, 6, 9, 11};

// `leading`: single tones keyed before the PARIS block (ours keys three "e" for put-to-sound).
Analysis analyse(const std::vector<float>& x, Setting setting, std::size_t leading) {
    Analysis result;
    std::vector<Mark> marks = marksOf(x);
    // The leading tones would shift every later mark against the PARIS pattern. The min keeps the
    // erase within bounds when fewer tones were recorded.
    marks.erase(marks.begin(), marks.begin() + static_cast<long>(std::min(leading, marks.size())));
    brenoxex::KeyerSettings settings;
    settings.wpm = setting.wpm;
    settings.effectiveWpm = setting.effectiveWpm;
    // The ideal lengths come from the keyer's own spacing rules, in seconds like the marks, and
    // serve for cw's recordings too.
    const brenoxex::Spacing spacing = brenoxex::spacingOf(settings);
    // A silence shorter than half a unit inside a tone is a dropout, not a gap.
    std::vector<Mark> merged;
    for (const Mark& mark : marks) {
        // With a 60 ms unit, a silence under 30 ms joins the two pieces into one mark and counts
        // as a dropout. Left apart, the pieces would put all marks after them out of place.
        if (!merged.empty() && mark.on - merged.back().off < spacing.unit / 2) {
            merged.back().off = mark.off;
            ++result.dropouts;
        } else {
            merged.push_back(mark);
        }
    }
    marks = merged;
    // Two words of 14 marks are the least that give a period from one word start to the next. The
    // check also guarantees that marks[0] below exists.
    if (marks.size() < 28) {
        result.note = "only " + std::to_string(marks.size()) + " tones recorded";
        return result;
    }
    // Every element is measured against its place in "PARIS " as keyed, so a stretched gap is an
    // error of its own rather than one more (or one less) word in the period. Only when the
    // recording does not hold that many marks is each gap taken for the nearest ideal one.
    const bool inPlace = marks.size() % kParisMarks.size() == 0;
    if (!inPlace)
        result.note = "marks out of place; gaps taken for the nearest ideal";
    std::vector<double> errors;
    std::vector<double> wordStarts{marks[0].on};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double length = marks[i].off - marks[i].on;
        // Without a known position, a mark shorter than two units is taken for a dot and any other
        // for a dash.
        const int units =
            inPlace ? kParisMarks[i % kParisMarks.size()] : (length < 2 * spacing.unit ? 1 : 3);
        // Marks and gaps go into the same list, each as measured minus ideal. The last mark has no
        // gap after it, so 28 marks give 55 errors.
        errors.push_back(length - units * spacing.unit);
        if (i + 1 == marks.size())
            break;
        const double gap = marks[i + 1].on - marks[i].off;
        double ideal = spacing.unit;
        if (inPlace) {
            // The mark after the gap decides which gap it is. After mark 3, the last dot of P,
            // next is 4 and a letter gap is due; after mark 13 it wraps to 0 and a word gap is
            // due; any other position is a gap inside a letter.
            const std::size_t next = (i + 1) % kParisMarks.size();
            ideal = next == 0                                                      ? spacing.wordGap
                    : std::count(kLetterStarts.begin(), kLetterStarts.end(), next) ? spacing.charGap
                                                                                   : spacing.unit;
        } else {
            for (double candidate : {spacing.charGap, spacing.wordGap})
                if (std::fabs(gap - candidate) < std::fabs(gap - ideal))
                    ideal = candidate;
        }
        errors.push_back(gap - ideal);
        if (std::getenv("BENCH_KEYER_VERBOSE"))
            std::printf("  mark %.4f-%.4f (%.2f ms, err %+.3f) gap %.2f ms (err %+.3f)\n",
                        marks[i].on, marks[i].off, length * 1e3, errors[errors.size() - 2] * 1e3,
                        gap * 1e3, (gap - ideal) * 1e3);
        // The exact comparison holds because ideal was copied from spacing.wordGap and not
        // computed.
        if (ideal == spacing.wordGap)
            wordStarts.push_back(marks[i + 1].on);
    }
    double sum = 0, squares = 0;
    for (double e : errors) {
        result.maxErrorMs = std::max(result.maxErrorMs, std::fabs(e) * 1000);
        sum += e;
        squares += e * e;
    }
    const double n = static_cast<double>(errors.size());
    result.elements = errors.size();
    // Spread around the mean error, so a bias shared by all elements shows in the maximum but not
    // here. Rounding can push the variance slightly below zero, which the max catches before the
    // root.
    result.sdMs = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))) * 1000;
    if (wordStarts.size() >= 2) {
        // First to last word start, divided by the words between them, so errors inside the run
        // cancel out. At an effective 20 WPM a word should take 3 s, and a mean of 3.003 s is
        // reported as +0.1 %.
        const double period =
            (wordStarts.back() - wordStarts.front()) / static_cast<double>(wordStarts.size() - 1);
        result.periodErrorPercent = (period / (60 / setting.effectiveWpm) - 1) * 100;
    }
    result.toneHz = toneOf(x, marks);
    result.ok = true;
    return result;
}

// Reads floats in the machine's own byte order, which must therefore be little-endian like the
// recording. A file that cannot be opened gives an empty vector, and an incomplete last sample is
// dropped.
std::vector<float> readRaw(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<float> samples;
    float sample = 0;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        samples.push_back(sample);
    return samples;
}

// The -1 defaults mean not measured: cw reports neither put-to-sound nor latency, and printRow
// prints dashes when the former is negative.
struct Row {
    std::string program;
    Setting setting;
    bool loaded;
    Analysis analysis;
    double putToSoundMs = -1, latencyMs = -1, cpuPercent = -1;
    unsigned long long underruns = 0;
};

// One PARIS is one word, so 60 s at 20 WPM are 20 words. The floor of two is what analyse needs:
// 10 s at 5 WPM would round to a single word.
int wordsFor(Setting setting, double seconds) {
    return std::max(2, static_cast<int>(std::lround(seconds * setting.effectiveWpm / 60)));
}

// Records the null sink's monitor while `keying` runs; returns the recording.
template <typename Keying>
std::vector<float> recordWhile(const std::string& dir, const ChildOptions& env, Keying keying) {
    const std::string path = dir + "/monitor.raw";
    ChildOptions options = env;
    options.output = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    {
        // Stopped (SIGTERM) and reaped when it goes.
        ChildProcess recorder({"parec", "-d", "null.monitor", "--raw", "--format=float32le",
                               "--channels=1", "--rate=48000", "--latency-msec=20"},
                              options);
        close(options.output);
        // Gives parec time to connect before the first tone; the pause after keying lets the end
        // of the sound reach the file.
        std::this_thread::sleep_for(300ms);
        keying();
        std::this_thread::sleep_for(500ms);
    }
    // Read only after the block has ended the recorder, so the file is no longer growing.
    std::vector<float> recording = readRaw(path);
    if (const char* keep = std::getenv("BENCH_KEYER_KEEP"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    std::remove(path.c_str());
    return recording;
}

Row keyOurs(const std::string& self, const std::string& dir, const ChildOptions& env,
            Setting setting, bool loaded, double seconds) {
    Row row{"ours", setting, loaded, {}};
    std::string output;
    const std::vector<float> recording = recordWhile(dir, env, [&] {
        // Lives inside the callback, so the busy loops run beside the keying child but not while
        // the recording is analysed.
        BusyCores load(loaded ? 2 : 0);
        ChildOptions options = env;
        options.captureOutput = true;
        ChildProcess child({self, "--child-key", std::to_string(setting.wpm),
                            std::to_string(setting.effectiveWpm),
                            std::to_string(wordsFor(setting, seconds))},
                           options);
        // The output is read before the wait, so the child cannot get stuck on a full pipe while
        // the parent waits for it to exit.
        output = child.readOutput();
        child.wait();
    });
    int result = -2;
    double initMs = 0, putMax = 0;
    // All seven fields and a result of 1 are required. A child that failed to start or stopped
    // early gives fewer, and whatever it printed becomes the row's note.
    if (std::sscanf(output.c_str(), "result %d %lf %lf %lf %lf %llu %lf", &result, &initMs,
                    &row.putToSoundMs, &putMax, &row.latencyMs, &row.underruns,
                    &row.cpuPercent) != 7 ||
        result != 1) {
        row.analysis.note = "no audible keying: " + output;
        return row;
    }
    row.analysis = analyse(recording, setting, 3);
    return row;
}

Row keyCw(const std::string& dir, const ChildOptions& env, Setting setting, bool loaded,
          double seconds) {
    Row row{"cw", setting, loaded, {}};
    if (setting.wpm > 60) {
        row.analysis.note = "cw keys at most 60 WPM";
        return row;
    }
    std::vector<std::string> args{"cw",
                                  "--noecho",
                                  "-m",
                                  "-s",
                                  "pulseaudio",
                                  "-w",
                                  std::to_string(static_cast<int>(setting.wpm)),
                                  "-t",
                                  std::to_string(static_cast<int>(kToneHz))};
    if (setting.effectiveWpm < setting.wpm) {
        // cw has no Farnsworth speed, only an extra gap between letters in whole dots.
        brenoxex::KeyerSettings settings;
        settings.wpm = setting.wpm;
        settings.effectiveWpm = setting.effectiveWpm;
        const brenoxex::Spacing spacing = brenoxex::spacingOf(settings);
        args.push_back("-g");
        // A standard letter gap is three units, so only the excess is passed on, rounded to whole
        // dots: a gap of 12.9 units gives 10. The rounding itself shows up as an error in cw's
        // rows.
        args.push_back(std::to_string(std::lround(spacing.charGap / spacing.unit - 3)));
    }
    const std::vector<float> recording = recordWhile(dir, env, [&] {
        BusyCores load(loaded ? 2 : 0);
        int in[2];
        // Close-on-exec matters most for the write end: if cw inherited it, its input would stay
        // open even after the parent closes its own copy, and cw would wait for more.
        if (pipe2(in, O_CLOEXEC) != 0) // cw must see the end of its input
            return;
        ChildOptions options = env;
        options.input = in[0];
        options.output = options.error = open("/dev/null", O_WRONLY | O_CLOEXEC);
        ChildProcess child(args, options);
        close(options.output);
        close(in[0]);
        std::string text;
        for (int w = 0; w < wordsFor(setting, seconds); ++w)
            text += "PARIS ";
        const auto start = Clock::now();
        if (write(in[1], text.data(), text.size()) < 0)
            std::perror("write to cw");
        // Ends cw's input, so that it exits after the last word and the wait below can return.
        close(in[1]);
        child.wait();
        row.cpuPercent = child.cpuSeconds() / (msSince(start) / 1000) * 100;
    });
    row.analysis = analyse(recording, setting, 0);
    return row;
}

std::string settingName(Setting setting) {
    char name[32];
    if (setting.effectiveWpm < setting.wpm)
        std::snprintf(name, sizeof name, "%g/%g WPM", setting.wpm, setting.effectiveWpm);
    else
        std::snprintf(name, sizeof name, "%g WPM", setting.wpm);
    return name;
}

void printRow(const Row& row) {
    const Analysis& a = row.analysis;
    std::printf("%-10s %-5s %-4s ", settingName(row.setting).c_str(), row.loaded ? "busy" : "idle",
                row.program.c_str());
    if (!a.ok) {
        std::printf("  %s\n", a.note.c_str());
        return;
    }
    std::printf("%+9.4f %% %9.3f %8.3f %5zu %8zu %8.2f ", a.periodErrorPercent, a.maxErrorMs,
                a.sdMs, a.elements, a.dropouts, a.toneHz);
    if (row.putToSoundMs >= 0)
        std::printf("%8.1f %7.1f %6llu", row.putToSoundMs, row.latencyMs, row.underruns);
    else
        std::printf("%8s %7s %6s", "-", "-", "-");
    std::printf(" %6.2f%s%s\n", row.cpuPercent, a.note.empty() ? "" : "  ", a.note.c_str());
}

// `only`: a single setting instead of the whole table.
void timing(const std::string& self, double seconds, std::optional<Setting> only) {
    char dirTemplate[] = "/tmp/bench-keyer-XXXXXX";
    const char* runtime = mkdtemp(dirTemplate);
    if (!runtime)
        return;
    // Every program here reaches only the server started here.
    ChildOptions env;
    env.environment = {std::string("XDG_RUNTIME_DIR=") + runtime, std::string("HOME=") + runtime};
    env.unset = {"PULSE_SERVER", "PULSE_SINK"};
    const std::string log = std::string(runtime) + "/server.log";
    ChildOptions serverOptions = env;
    // The server's messages go to a file in the temporary directory, whose tail the verbose mode
    // prints before the directory is removed.
    serverOptions.output = serverOptions.error =
        open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--disallow-exit", "--system=false", "-L",
                                 "module-null-sink rate=48000", "-L",
                                 "module-native-protocol-unix"},
        serverOptions);
    close(serverOptions.output);
    bool ready = false;
    // Asks up to 100 times with 100 ms between tries, so about ten seconds plus the time pactl
    // takes. A server that never started ends the loop at once.
    for (int i = 0; server->started() && i < 100 && !ready; ++i) {
        ready = commandWorks({"pactl", "info"}, env);
        if (!ready)
            std::this_thread::sleep_for(100ms);
    }
    if (!ready) {
        std::printf("no PulseAudio server could be started: timing skipped\n");
    } else {
        // command is built into the shell and not a program of its own, hence the sh.
        const bool haveCw = commandWorks({"sh", "-c", "command -v cw"}, env);
        std::printf("== timing: \"PARIS \" for %.0f s a run through a 48 kHz null sink, recorded "
                    "from its monitor\n",
                    seconds);
        // The column widths mirror those in printRow; the 11 of the period column is its
        // nine-character number plus the space and percent sign.
        std::printf("%-10s %-5s %-4s %11s %9s %8s %5s %8s %8s %8s %7s %6s %6s\n", "speed", "load",
                    "who", "period", "max err", "sd", "elems", "dropouts", "tone Hz", "put->snd",
                    "latency", "underr", "CPU %");
        std::printf("%-10s %-5s %-4s %11s %9s %8s %5s %8s %8s %8s %7s %6s %6s\n", "", "", "",
                    "vs 60/s", "ms", "ms", "", "", "", "ms", "ms", "", "");
        std::vector<Setting> settings{{5, 5},   {13, 13}, {20, 20}, {40, 40},
                                      {60, 60}, {80, 80}, {18, 8}};
        if (only)
            settings = {*only};
        for (bool loaded : {false, true}) {
            for (const Setting& setting : settings) {
                printRow(keyOurs(self, runtime, env, setting, loaded, seconds));
                if (haveCw)
                    printRow(keyCw(runtime, env, setting, loaded, seconds));
            }
        }
        if (!haveCw)
            std::printf("cw is not installed (apt-get install cw): its side left out\n");
    }
    // The server has to go before its log is read and its directory removed.
    server.reset(); // stopped and reaped
    if (std::getenv("BENCH_KEYER_VERBOSE"))
        std::system(("tail -20 " + log).c_str());
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored); // the server's socket and cookie are in it
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "all";
    // Checked before anything else is printed, because the parent expects the result line at the
    // very start of this process's output.
    if (mode == "--child-key" && argc > 4)
        return childKey(std::atof(argv[2]), std::atof(argv[3]), std::atoi(argv[4]));
    // Line buffering even into a file or pipe, so each row appears as soon as its run is done.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (mode == "throughput" || mode == "all")
        throughput();
    std::optional<Setting> only;
    // Without a fourth argument the WPM also serves as the effective speed, which means standard
    // spacing.
    if (mode == "timing" && argc > 3)
        only = Setting{std::atof(argv[3]), std::atof(argv[argc > 4 ? 4 : 3])};
    // The link leads to the running program itself, whatever name or directory it was started
    // with, so keyOurs can start it again as the keying child.
    if (mode == "timing" || mode == "all")
        timing("/proc/self/exe", argc > 2 && mode == "timing" ? std::atof(argv[2]) : 60, only);
    return 0;
}
