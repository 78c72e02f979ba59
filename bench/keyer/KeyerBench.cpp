// Figures for the keyer exchange (issues 2 and 3). Prints; asserts nothing.
//
//   throughput  a send of 1,000,000 groups composed as field 1 does, put through
//               _BrenoxPutSymToTxBuffer with keying held: symbols per second, peak memory
//   timing      "PARIS " five times at 20 WPM: measured / ideal (3.000 s a word), element
//               timing, put-to-key-down latency, init and exit time; silent, then through a
//               PulseAudio server with a null sink started here (and, with parec, measured on
//               the recorded sound itself)
//
// Each timing run is a child process of its own: libcw has one generator per process and the
// first start decides its backend.
#include "keyer/Exchange.h"
#include "keyer/HeldEngine.h"
#include "keyer/LibcwEngine.h"
#include "keyer/MorseTable.h"
#include "keyer/brenoxex.h"
#include "practice/GroupComposer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
long currentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
std::int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// ---------------------------------------------------------------------------------------------
// Throughput

void throughput() {
    constexpr int kGroups = 1'000'000;
    constexpr int kRuns = 7;
    const std::u16string set = u"abcdefghijklmnopqrstuvwxyz01234579=?/."; // session 11, field 1
    const std::u16string separator = practice::groupSeparator(false, u"");

    const long rssBefore = currentRssKiB();
    brenoxex::holdKeying();
    const long rssExchange = currentRssKiB();

    std::vector<double> sends;
    std::size_t puts = 0;
    std::size_t accepted = 0;
    for (int run = 0; run < kRuns; ++run) {
        brenoxex::holdKeying(); // empties both buffers
        practice::RandomDraw draw(12345 + run);
        puts = accepted = 0;
        const auto start = Clock::now();
        practice::composeGroups(kGroups, set, separator, draw, [&](std::uint8_t symbol) {
            accepted += static_cast<std::size_t>(_BrenoxPutSymToTxBuffer(symbol));
            ++puts;
        });
        sends.push_back(msSince(start));
    }
    const long peakAfterSends = peakRssKiB();

    // The same symbols composed beforehand: the exchange's own share.
    std::vector<std::uint8_t> symbols;
    symbols.reserve(puts);
    practice::RandomDraw draw(12345);
    practice::composeGroups(kGroups, set, separator, draw,
                            [&](std::uint8_t symbol) { symbols.push_back(symbol); });
    std::vector<double> putsOnly;
    std::vector<double> putsBelowCapacity;
    for (int run = 0; run < kRuns; ++run) {
        brenoxex::holdKeying();
        auto start = Clock::now();
        for (std::size_t i = 0; i < brenoxex::Exchange::kCapacity; ++i)
            _BrenoxPutSymToTxBuffer(symbols[i]);
        putsBelowCapacity.push_back(msSince(start));
        brenoxex::holdKeying();
        start = Clock::now();
        for (std::uint8_t symbol : symbols)
            _BrenoxPutSymToTxBuffer(symbol);
        putsOnly.push_back(msSince(start));
    }

    // As in the program: the libcw engine running (silent), waking on every put.
    brenoxex::Exchange::instance().useEngine(
        std::make_unique<brenoxex::LibcwEngine>(brenoxex::LibcwOptions{false, nullptr}));
    brenoxex::Exchange::instance().init(1);
    std::this_thread::sleep_for(200ms); // its generator has started
    std::vector<double> live;
    for (int run = 0; run < kRuns; ++run) {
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
    std::printf("  symbols per second %.1f million\n", static_cast<double>(puts) / sendMs / 1e3);
    std::printf("  of which puts alone %.1f ms for all %zu (%.1f ns a put); the first %zu, all "
                "accepted: %.1f ms (%.1f ns a put)\n",
                median(putsOnly), symbols.size(),
                median(putsOnly) * 1e6 / static_cast<double>(symbols.size()),
                brenoxex::Exchange::kCapacity, median(putsBelowCapacity),
                median(putsBelowCapacity) * 1e6 /
                    static_cast<double>(brenoxex::Exchange::kCapacity));
    std::printf("  the same send with the libcw engine keying (silent) instead of held: %.1f "
                "ms\n",
                median(live));
    std::printf("  memory             RSS %ld KiB before the exchange, %ld KiB with it (two "
                "buffers of %zu KiB); peak RSS after the sends %ld KiB\n",
                rssBefore, rssExchange, brenoxex::Exchange::kCapacity / 1024, peakAfterSends);
}

// ---------------------------------------------------------------------------------------------
// Timing: child side

class Recorder final : public brenoxex::KeyListener {
public:
    struct Event {
        Clock::time_point at;
        bool down;
    };
    void keyChanged(bool down) override {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        events_.push_back({now, down});
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t downs() const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [](const Event& e) { return e.down; }));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

bool waitForReceived(std::size_t count, std::chrono::seconds limit) {
    std::size_t received = 0;
    const auto deadline = Clock::now() + limit;
    while (received < count && Clock::now() < deadline) {
        if (_BrenoxGetSymFromRxBuffer() >= 0)
            ++received;
        else
            std::this_thread::sleep_for(1ms);
    }
    return received == count;
}

// Put one symbol and wait for the next key-down: milliseconds, or -1.
double putToKeyDown(Recorder& recorder, char symbol) {
    const std::size_t before = recorder.downs();
    const auto put = Clock::now();
    _BrenoxPutSymToTxBuffer(symbol);
    const auto deadline = put + 10s;
    while (recorder.downs() == before && Clock::now() < deadline)
        std::this_thread::sleep_for(50us);
    for (const auto& event : recorder.events())
        if (event.down && event.at >= put)
            return msBetween(put, event.at);
    return -1;
}

void parisFromKeyEvents(const std::vector<Recorder::Event>& all, const std::string& text) {
    // Nominal length of each mark and of the gap after it, from the table.
    std::vector<int> markUnits;
    std::vector<int> gapUnits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto pattern = brenoxex::morse::patternOf(static_cast<std::uint8_t>(text[i]));
        for (std::size_t k = 0; k < pattern.size(); ++k) {
            markUnits.push_back(pattern[k] == '-' ? 3 : 1);
            const bool lastMark = k + 1 == pattern.size();
            gapUnits.push_back(!lastMark ? 1 : (i + 1 < text.size() && text[i + 1] == ' ') ? 7 : 3);
        }
    }
    std::vector<Recorder::Event> events = all;
    if (events.size() < 2 * markUnits.size() - 1) {
        std::printf("  only %zu key events for %zu marks\n", events.size(), markUnits.size());
        return;
    }
    // Element timing by kind: [dot, dash, gap 1, gap 3, gap 7].
    std::array<std::vector<double>, 5> measured;
    const double unitMs = brenoxex::morse::kUnitMicros / 1000.0;
    for (std::size_t m = 0; m < markUnits.size(); ++m) {
        const auto down = events[2 * m];
        if (!down.down)
            return (void)std::printf("  key events out of step at mark %zu\n", m);
        if (2 * m + 1 >= events.size())
            break;
        const auto up = events[2 * m + 1];
        measured[markUnits[m] == 1 ? 0 : 1].push_back(msBetween(down.at, up.at));
        if (2 * m + 2 < events.size()) {
            const double gap = msBetween(up.at, events[2 * m + 2].at);
            measured[gapUnits[m] == 1 ? 2 : gapUnits[m] == 3 ? 3 : 4].push_back(gap);
        }
    }
    const char* names[] = {"dot", "dash", "gap in a character", "gap between characters",
                           "gap between words"};
    const int nominal[] = {1, 3, 1, 3, 7};
    for (int k = 0; k < 5; ++k) {
        if (measured[k].empty())
            continue;
        double sum = 0;
        double worst = 0;
        for (double v : measured[k]) {
            sum += v;
            worst = std::max(worst, std::abs(v - nominal[k] * unitMs));
        }
        std::printf("  %-24s %2d units: mean %7.2f ms (ideal %6.1f), worst %+.2f ms off, n=%zu\n",
                    names[k], nominal[k], sum / static_cast<double>(measured[k].size()),
                    nominal[k] * unitMs, worst, measured[k].size());
    }
    // Words: from the first key-down of one word to the first of the next (the last "word" is
    // closed by the marker "E").
    std::vector<Clock::time_point> wordStarts;
    std::size_t mark = 0;
    bool wordStart = true;
    for (char c : text) {
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        if (wordStart)
            wordStarts.push_back(events[2 * mark].at);
        wordStart = false;
        mark += brenoxex::morse::patternOf(static_cast<std::uint8_t>(c)).size();
    }
    std::printf("  words:");
    for (std::size_t w = 0; w + 1 < wordStarts.size(); ++w)
        std::printf(" %.4f s", msBetween(wordStarts[w], wordStarts[w + 1]) / 1000);
    const double total = msBetween(wordStarts.front(), wordStarts.back()) / 1000;
    const double ideal = 3.0 * static_cast<double>(wordStarts.size() - 1);
    std::printf("\n  PARIS x5 measured/ideal: %.4f s / %.3f s = %.5f (%+.3f %%), goal within "
                "0.5 %%\n",
                total, ideal, total / ideal, (total / ideal - 1) * 100);
}

int childTiming(bool sound) {
    Recorder recorder;
    auto& exchange = brenoxex::Exchange::instance();
    exchange.useEngine(
        std::make_unique<brenoxex::LibcwEngine>(brenoxex::LibcwOptions{sound, &recorder}));
    const auto initStart = Clock::now();
    const int result = exchange.init(1);
    const double initMs = msSince(initStart);
    std::printf("  init %.2f ms, result %d (%s)\n", initMs, result,
                result == 1   ? "sound server"
                : result == 0 ? "silent"
                              : "no generator");
    if (sound && result != 1) {
        std::printf("  no sound server: skipped\n");
        return 0;
    }
    const double cold = putToKeyDown(recorder, 'e');
    std::printf("  put to first key-down right after init: %.2f ms (the generator starts on a "
                "helper thread%s)\n",
                cold, sound ? "; a new PulseAudio stream needs a second or two" : "");
    waitForReceived(1, 30s);
    std::this_thread::sleep_for(sound ? 3s : 300ms);

    std::vector<double> warm;
    for (int i = 0; i < 10; ++i) {
        warm.push_back(putToKeyDown(recorder, 'e'));
        waitForReceived(1, 10s);
        std::this_thread::sleep_for(250ms); // the trailing gap, then idle
    }
    std::printf("  put to key-down, engine idle: median %.3f ms, max %.3f ms (10 puts), goal < "
                "50 ms%s\n",
                median(warm), *std::max_element(warm.begin(), warm.end()),
                sound ? " (key-down = the tone leaves the generator for the server)" : "");

    const std::string text = "PARIS PARIS PARIS PARIS PARIS E";
    std::this_thread::sleep_for(300ms);
    recorder.clear();
    for (char c : text)
        _BrenoxPutSymToTxBuffer(c);
    if (!waitForReceived(text.size(), 60s))
        std::printf("  PARIS not keyed in time\n");
    std::this_thread::sleep_for(300ms);
    std::printf("  from libcw's key callbacks (when the generator takes each tone):\n");
    parisFromKeyEvents(recorder.events(), text);

    // Leave while keying: the exchange and its engine go with the static objects.
    for (char c : std::string("eeeeee"))
        _BrenoxPutSymToTxBuffer(c);
    waitForReceived(1, 10s);
    std::printf("exit-mark %lld\n", static_cast<long long>(monotonicNanos()));
    std::fflush(stdout);
    return 0;
}

int childInit() {
    const auto start = Clock::now();
    const int result = _BrenoxExchangeInit(1);
    std::printf("  _BrenoxExchangeInit(1) in a fresh process, default engine: %.2f ms, result "
                "%d\n",
                msSince(start), result);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Timing: parent side

std::vector<std::string> environmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = std::find(unset.begin(), unset.end(), name) != unset.end();
        for (const auto& s : set)
            drop = drop || s.substr(0, s.find('=')) == name;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdoutFd = -1,
            int stderrFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs this program as a child, passes its output through and reports how long its exit took
// after it printed "exit-mark".
void runChild(const std::string& self, const std::string& mode, const std::string& arg,
              std::vector<std::string> env) {
    int out[2];
    if (pipe(out) != 0)
        return;
    const pid_t pid = spawn({self, mode, arg}, std::move(env), out[1]);
    close(out[1]);
    std::string pending;
    std::optional<long long> exitMark;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line.rfind("exit-mark ", 0) == 0)
                exitMark = std::stoll(line.substr(10));
            else
                std::printf("%s\n", line.c_str());
        }
    }
    close(out[0]);
    const int status = pid > 0 ? waitFor(pid) : -1;
    const long long ended = monotonicNanos();
    if (exitMark)
        std::printf("  exit while keying: %.2f ms from the return of main to the process's end, "
                    "status %d\n",
                    static_cast<double>(ended - *exitMark) / 1e6, status);
    std::fflush(stdout);
}

// Tone onsets and ends in a recording of the null sink's monitor (mono s16 at 44.1 kHz).
void parisFromRecording(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t sample;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        samples.push_back(sample);
    constexpr double kRate = 44100;
    struct Mark {
        double start, end;
    };
    std::vector<Mark> marks;
    bool on = false;
    std::size_t start = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 300) {
            if (!on)
                start = i;
            on = true;
            last = i;
        } else if (on && i - last > 200) { // 4.5 ms of silence ends a tone
            marks.push_back(
                {static_cast<double>(start) / kRate, static_cast<double>(last) / kRate});
            on = false;
        }
    }
    // A silence shorter than 30 ms inside a tone is a dropout (the server ran dry: libcw asks
    // for a 10 ms buffer), not a gap: the shortest gap is 60 ms.
    std::size_t dropouts = 0;
    std::vector<Mark> merged;
    for (const Mark& mark : marks) {
        if (!merged.empty() && mark.start - merged.back().end < 0.030) {
            merged.back().end = mark.end;
            ++dropouts;
        } else {
            merged.push_back(mark);
        }
    }
    marks = merged;
    constexpr std::size_t kParisMarks = 5 * 14 + 1; // five words and the closing "E"
    constexpr std::size_t kBefore = 1 + 10;         // the "e" keyed right after init, 10 more
    std::printf("  from the recorded sound (%.1f s recorded, %zu tones, %zu dropouts inside "
                "tones):\n",
                static_cast<double>(samples.size()) / kRate, marks.size(), dropouts);
    if (marks.size() < kBefore + kParisMarks) {
        std::printf("  too few tones recorded\n");
        return;
    }
    const std::vector<Mark> paris(marks.begin() + kBefore, marks.begin() + kBefore + kParisMarks);
    std::printf("  words:");
    for (int w = 0; w < 5; ++w)
        std::printf(" %.4f s", paris[14 * (w + 1)].start - paris[14 * w].start);
    const double total = paris[70].start - paris[0].start;
    std::printf("\n  PARIS x5 measured/ideal: %.4f s / 15.000 s = %.5f (%+.3f %%)\n", total,
                total / 15.0, (total / 15.0 - 1) * 100);
    double dotSum = 0;
    int dots = 0;
    for (int w = 0; w < 5; ++w) {
        // P .--. : marks 0 and 3 of each word are dots.
        for (int k : {0, 3}) {
            dotSum += paris[14 * w + k].end - paris[14 * w + k].start;
            ++dots;
        }
    }
    std::printf("  dot as heard (tone above the threshold): mean %.2f ms\n", dotSum / dots * 1e3);
}

bool commandWorks(std::vector<std::string> args, const std::vector<std::string>& env) {
    const int devNull = open("/dev/null", O_WRONLY);
    const pid_t pid = spawn(std::move(args), env, devNull, devNull);
    close(devNull);
    return pid > 0 && waitFor(pid) == 0;
}

void timing(const std::string& self) {
    std::printf("== timing at %d WPM, %d Hz: silent backend (no sound server reachable)\n",
                brenoxex::morse::kWordsPerMinute, brenoxex::morse::kToneHz);
    const auto silentEnv = environmentWith({"PULSE_SERVER=unix:/nonexistent"}, {});
    runChild(self, "--child-init", "", silentEnv);
    runChild(self, "--child-timing", "silent", silentEnv);

    std::printf("== timing through PulseAudio with a null sink\n");
    char dirTemplate[] = "/tmp/bench-keyer-XXXXXX";
    const char* runtime = mkdtemp(dirTemplate);
    if (!runtime)
        return;
    const auto soundEnv =
        environmentWith({std::string("XDG_RUNTIME_DIR=") + runtime}, {"PULSE_SERVER"});
    const std::string log = std::string(runtime) + "/server.log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT, 0600);
    const pid_t server =
        spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
               "--system=false", "-L", "module-null-sink", "-L", "module-native-protocol-unix"},
              soundEnv, logFd, logFd);
    close(logFd);
    bool ready = false;
    for (int i = 0; server > 0 && i < 100 && !ready; ++i) {
        ready = commandWorks({"pactl", "info"}, soundEnv);
        if (!ready)
            std::this_thread::sleep_for(100ms);
    }
    if (!ready) {
        std::printf("  no PulseAudio server could be started: skipped\n");
    } else {
        runChild(self, "--child-init", "", soundEnv);
        const std::string recording = std::string(runtime) + "/monitor.raw";
        const int recFd = open(recording.c_str(), O_WRONLY | O_CREAT, 0600);
        const pid_t recorder = spawn({"parec", "-d", "null.monitor", "--raw", "--format=s16le",
                                      "--channels=1", "--rate=44100", "--latency-msec=20"},
                                     soundEnv, recFd);
        close(recFd);
        runChild(self, "--child-timing", "sound", soundEnv);
        if (recorder > 0) {
            std::this_thread::sleep_for(500ms);
            kill(recorder, SIGTERM);
            waitFor(recorder);
            parisFromRecording(recording);
        }
        std::remove(recording.c_str());
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitFor(server);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored); // the server's socket and cookie are in it
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "all";
    if (mode == "--child-timing")
        return childTiming(argc > 2 && std::string(argv[2]) == "sound");
    if (mode == "--child-init")
        return childInit();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (mode == "throughput" || mode == "all")
        throughput();
    if (mode == "timing" || mode == "all")
        timing("/proc/self/exe");
    return 0;
}
