// Figures for the learner's key: how soon its sidetone sounds, and whether it holds. Prints;
// asserts nothing.
//
//   latency [CLOSINGS]  key-to-sound: CLOSINGS (200) closings of the key through _BrenoxKeyLines,
//                       each from the moment of the call to the first sample of tone at the
//                       server; beside it, the practice keying's put-to-sound (a put into the idle
//                       keyer to its first sample), measured the same way. Idle, and with one and
//                       two busy loops.
//   paddle [SECONDS]    SECONDS (60) of iambic keying (both paddles squeezed, mode A, 20 WPM) with
//                       both cores busy: dropouts (a silence inside a mark), marks off their ideal
//                       length, the streams' underruns, and the keying process's CPU.
//
// Both run against a PulseAudio server with a 48 kHz null sink started here, and measure what the
// server made of our streams: its monitor, recorded by parec (real-time priority where allowed,
// 1 ms fragments) into a pipe that this program reads, stamping every read with the monotonic
// clock. A sample's time is the stamp of the read that brought it: later than the server had it,
// so the recorder's own latency counts against the keyer, never for it. Each keying run is a
// process of its own, as in the program, and reports its calls on the same monotonic clock.
#include "bench/support/BusyCores.h"
#include "keyer/Exchange.h"
#include "keyer/SoundEngine.h"
#include "keyer/brenoxex.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRate = 48000;
constexpr double kToneHz = 700;
// An onset is a sound after at least this much silence (every gap keyed here is longer).
constexpr std::size_t kQuietBefore = 4800;
// The recorder's latency: for onsets the server's smallest, for a minute of keying what a player
// would ask (a recorder at 1 ms makes the null sink itself run in 1 ms blocks: not what the
// learner's server does).
constexpr int kOnsetRecorderMs = 1;
constexpr int kSteadyRecorderMs = 20;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void preferRealTime(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    sched_setscheduler(0, SCHED_FIFO, &param);
}

// ---------------------------------------------------------------------------------------------
// The keying child

// The real engine on the server, both streams flowing. Null when keying is not audible.
const brenoxex::SoundEngine* startAudible() {
    auto engine =
        std::make_unique<brenoxex::SoundEngine>(brenoxex::SoundEngineOptions{true, nullptr});
    const brenoxex::SoundEngine* sound = engine.get();
    brenoxex::Exchange::instance().useEngine(std::move(engine));
    // A loaded server may answer after init's 50 ms: keying is then silent until it does.
    if (_BrenoxExchangeInit(1) < 0)
        return nullptr;
    _BrenoxKeyLines(0); // the sidetone's stream opens at the key's first use
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline &&
           (!sound->stats().audible || sound->stats().framesWritten < kRate / 2 ||
            sound->stats().sidetoneFramesWritten < kRate / 2))
        std::this_thread::sleep_for(10ms);
    if (!sound->stats().audible || sound->stats().sidetoneFramesWritten < kRate / 2)
        return nullptr;
    std::this_thread::sleep_for(500ms);
    return sound;
}

void printStats(const brenoxex::SoundEngine& sound) {
    const brenoxex::SoundStats stats = sound.stats();
    std::printf("stats %.2f %llu %.2f %llu\n", stats.latencyMs,
                static_cast<unsigned long long>(stats.underruns), stats.sidetoneLatencyMs,
                static_cast<unsigned long long>(stats.sidetoneUnderruns));
}

int childLatency(int closings, int puts) {
    const brenoxex::SoundEngine* sound = startAudible();
    if (!sound) {
        std::printf("silent\n");
        return 1;
    }
    _BrenoxSetKeyerValue("wpm", 40);
    _BrenoxSetKeyerValue("effective_wpm", 40);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMs(150, 250);
    for (int i = 0; i < closings; ++i) {
        const std::int64_t at = nowNs();
        _BrenoxKeyLines(1);
        std::printf("close %lld\n", static_cast<long long>(at));
        std::this_thread::sleep_for(40ms);
        _BrenoxKeyLines(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    }
    for (int i = 0; i < puts; ++i) {
        const std::int64_t at = nowNs();
        _BrenoxPutSymToTxBuffer('e');
        std::printf("put %lld\n", static_cast<long long>(at));
        while (_BrenoxKeyerBusy() == 1)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    }
    printStats(*sound);
    std::fflush(stdout);
    return 0;
}

int childPaddle(double seconds) {
    const brenoxex::SoundEngine* sound = startAudible();
    if (!sound) {
        std::printf("silent\n");
        return 1;
    }
    _BrenoxSetKeyerValue("key_mode", 1);
    _BrenoxSetKeyerValue("key_wpm", 20);
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    _BrenoxKeyLines(3); // both paddles: dit dah dit dah … for as long as they are held
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    _BrenoxKeyLines(0);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuPercent = (cpuSeconds() - cpuBefore) / elapsed * 100;
    std::this_thread::sleep_for(500ms);
    int decoded = 0;
    while (_BrenoxGetSymFromKeyBuffer() != -1)
        ++decoded;
    std::printf("cpu %.3f\n", cpuPercent);
    std::printf("decoded %d\n", decoded);
    printStats(*sound);
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The recorder

class Recorder {
public:
    Recorder(const ChildOptions& env, int latencyMs) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        ChildOptions options = env;
        options.output = pipeFds[1];
        const std::vector<std::string> parec{"parec",
                                             "-d",
                                             "null.monitor",
                                             "--raw",
                                             "--format=float32le",
                                             "--channels=1",
                                             "--rate=48000",
                                             "--latency-msec=" + std::to_string(latencyMs)};
        std::vector<std::string> command{"chrt", "-f", "30"};
        command.insert(command.end(), parec.begin(), parec.end());
        process_ = std::make_unique<ChildProcess>(command, options);
        close(pipeFds[1]);
        input_ = pipeFds[0];
        reader_ = std::thread([this] { read(); });
    }
    ~Recorder() { stop(); }

    void stop() {
        process_.reset(); // SIGTERM: parec ends, the pipe closes
        if (reader_.joinable())
            reader_.join();
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    const std::vector<float>& samples() const { return samples_; }
    // When sample `n` had arrived here, at the latest.
    std::int64_t arrivalNs(std::size_t n) const {
        const auto read =
            std::upper_bound(reads_.begin(), reads_.end(), n, [](std::size_t index, const Read& r) {
                return index < r.samplesAfter;
            });
        return read == reads_.end() ? reads_.back().atNs : read->atNs;
    }
    std::size_t firstArrivedAtOrAfter(std::int64_t ns) const {
        const auto read =
            std::lower_bound(reads_.begin(), reads_.end(), ns,
                             [](const Read& r, std::int64_t t) { return r.atNs < t; });
        if (read == reads_.begin())
            return 0;
        return std::prev(read)->samplesAfter;
    }

private:
    struct Read {
        std::size_t samplesAfter;
        std::int64_t atNs;
    };
    void read() {
        preferRealTime(30);
        std::vector<char> bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(input_, buffer, sizeof buffer);
            const std::int64_t at = nowNs();
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
            const std::size_t whole = bytes.size() / sizeof(float);
            const std::size_t before = samples_.size();
            samples_.resize(before + whole);
            std::memcpy(samples_.data() + before, bytes.data(), whole * sizeof(float));
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(whole * sizeof(float)));
            if (whole > 0)
                reads_.push_back({samples_.size(), at});
        }
    }

    std::unique_ptr<ChildProcess> process_;
    int input_ = -1;
    std::thread reader_;
    std::vector<float> samples_;
    std::vector<Read> reads_;
};

// ---------------------------------------------------------------------------------------------
// The parent

struct Figures {
    std::size_t count = 0, missed = 0;
    double median = 0, p95 = 0, max = 0;
};

Figures figuresOf(std::vector<double> values, std::size_t asked) {
    Figures figures;
    figures.count = values.size();
    figures.missed = asked - values.size();
    if (values.empty())
        return figures;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1,
                               static_cast<std::size_t>(std::ceil(q * values.size())) - 1)];
    };
    figures.median = at(0.5);
    figures.p95 = at(0.95);
    figures.max = values.back();
    return figures;
}

// From each call to the first sound after it that follows a silence. `abrupt` counts the onsets
// that do not begin on a rising edge (a first sample above 1 % of full scale: cut short).
std::vector<double> onsetDelays(const Recorder& recorder, const std::vector<std::int64_t>& calls,
                                std::size_t& abrupt) {
    const std::vector<float>& x = recorder.samples();
    std::vector<double> delays;
    abrupt = 0;
    for (std::int64_t call : calls) {
        std::size_t n = recorder.firstArrivedAtOrAfter(call);
        std::size_t quiet = 0;
        // Count the silence before the search starts.
        for (std::size_t back = n; back > 0 && quiet < kQuietBefore && x[back - 1] == 0; --back)
            ++quiet;
        for (; n < x.size(); ++n) {
            if (x[n] == 0) {
                ++quiet;
                continue;
            }
            if (quiet >= kQuietBefore)
                break;
            quiet = 0;
        }
        if (n < x.size()) {
            delays.push_back(static_cast<double>(recorder.arrivalNs(n) - call) / 1e6);
            abrupt += std::fabs(x[n]) > 0.01f ? 1 : 0;
        }
    }
    return delays;
}

std::vector<std::int64_t> stamped(const std::string& output, const std::string& word) {
    std::vector<std::int64_t> stamps;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(word + " ", 0) == 0)
            stamps.push_back(std::stoll(line.substr(word.size() + 1)));
    return stamps;
}

std::string lineOf(const std::string& output, const std::string& word) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(word + " ", 0) == 0)
            return line.substr(word.size() + 1);
    return "";
}

struct Server {
    std::string runtime;
    ChildOptions env;
    std::unique_ptr<ChildProcess> process;
    bool ready = false;
};

bool commandWorks(const std::vector<std::string>& command, ChildOptions options) {
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.output = options.error = devNull;
    ChildProcess child(command, options);
    close(devNull);
    return exitedCleanly(child.wait());
}

void startServer(Server& server) {
    char dirTemplate[] = "/tmp/bench-sidetone-XXXXXX";
    const char* runtime = mkdtemp(dirTemplate);
    if (!runtime)
        return;
    server.runtime = runtime;
    server.env.environment = {"XDG_RUNTIME_DIR=" + server.runtime, "HOME=" + server.runtime};
    server.env.unset = {"PULSE_SERVER", "PULSE_SINK"};
    ChildOptions options = server.env;
    options.output = options.error =
        open((server.runtime + "/server.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    server.process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--disallow-exit", "--system=false", "-L",
                                 "module-null-sink rate=48000", "-L",
                                 "module-native-protocol-unix"},
        options);
    close(options.output);
    for (int i = 0; server.process->started() && i < 100 && !server.ready; ++i) {
        server.ready = commandWorks({"pactl", "info"}, server.env);
        if (!server.ready)
            std::this_thread::sleep_for(100ms);
    }
}

std::string runChild(const std::string& self, const Server& server,
                     const std::vector<std::string>& args, Recorder*& recorderOut,
                     std::unique_ptr<Recorder>& recorder, int loops, int recorderMs) {
    recorder = std::make_unique<Recorder>(server.env, recorderMs);
    recorderOut = recorder.get();
    std::this_thread::sleep_for(300ms);
    std::string output;
    {
        BusyCores load(loops);
        ChildOptions options = server.env;
        options.captureOutput = true;
        std::vector<std::string> command{self};
        command.insert(command.end(), args.begin(), args.end());
        ChildProcess child(command, options);
        output = child.readOutput();
        child.wait();
    }
    std::this_thread::sleep_for(300ms);
    recorder->stop();
    return output;
}

void printFigures(const char* what, const Figures& f) {
    std::printf("  %-34s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%zu measured, %zu not "
                "found)\n",
                what, f.median, f.p95, f.max, f.count, f.missed);
}

void latency(const std::string& self, const Server& server, int closings) {
    const int puts = std::max(20, closings / 4);
    std::printf("== key-to-sound: %d key closings, and %d puts into the idle practice keying\n",
                closings, puts);
    for (int loops : {0, 1, 2}) {
        Recorder* recorder = nullptr;
        std::unique_ptr<Recorder> owned;
        const std::string output = runChild(
            self, server, {"--child-latency", std::to_string(closings), std::to_string(puts)},
            recorder, owned, loops, kOnsetRecorderMs);
        std::printf("%s:\n", loops == 0 ? "idle" : loops == 1 ? "one core busy" : "two cores busy");
        if (output.find("stats") == std::string::npos) {
            std::printf("  no audible keying: %s\n", output.c_str());
            continue;
        }
        const auto closes = stamped(output, "close");
        const auto putStamps = stamped(output, "put");
        std::size_t abruptKeyed = 0;
        std::size_t abruptPut = 0;
        printFigures("sidetone, _BrenoxKeyLines to sound",
                     figuresOf(onsetDelays(*recorder, closes, abruptKeyed), closes.size()));
        printFigures("practice, put to sound",
                     figuresOf(onsetDelays(*recorder, putStamps, abruptPut), putStamps.size()));
        std::printf("  onsets cut short (no rising edge): sidetone %zu, practice %zu\n",
                    abruptKeyed, abruptPut);
        double practiceMs = 0, sidetoneMs = 0;
        unsigned long long practiceUnder = 0, sidetoneUnder = 0;
        std::sscanf(lineOf(output, "stats").c_str(), "%lf %llu %lf %llu", &practiceMs,
                    &practiceUnder, &sidetoneMs, &sidetoneUnder);
        std::printf("  streams' own latency: practice %.1f ms, sidetone %.1f ms; underruns %llu "
                    "/ %llu\n",
                    practiceMs, sidetoneMs, practiceUnder, sidetoneUnder);
    }
}

struct Mark {
    double on, off; // seconds
};

// Half-amplitude crossings of the tone's envelope (Teager-Kaiser estimate).
std::vector<Mark> marksOf(const std::vector<float>& x) {
    const double sinOmega = std::sin(2 * M_PI * kToneHz / kRate);
    std::vector<Mark> marks;
    const double half = 0.25; // the sidetone's peak is 0.5
    bool on = false;
    double start = 0;
    double previous = 0;
    for (std::size_t n = 1; n + 1 < x.size(); ++n) {
        const double envelope =
            std::sqrt(std::max(0.0, double{x[n]} * x[n] - double{x[n - 1]} * x[n + 1])) / sinOmega;
        const double a = previous - half, b = envelope - half;
        previous = envelope;
        if ((a < 0) == (b < 0))
            continue;
        const double t = (static_cast<double>(n - 1) + a / (a - b)) / kRate;
        if (b >= 0 && !on) {
            start = t;
            on = true;
        } else if (b < 0 && on) {
            marks.push_back({start, t});
            on = false;
        }
    }
    return marks;
}

void paddle(const std::string& self, const Server& server, double seconds) {
    std::printf("== %.0f s of iambic keying (mode A, both paddles, 20 WPM), both cores busy\n",
                seconds);
    Recorder* recorder = nullptr;
    std::unique_ptr<Recorder> owned;
    const std::string output = runChild(self, server, {"--child-paddle", std::to_string(seconds)},
                                        recorder, owned, 2, kSteadyRecorderMs);
    if (output.find("stats") == std::string::npos) {
        std::printf("  no audible keying: %s\n", output.c_str());
        return;
    }
    const double unit = 1.2 / 20;
    std::vector<Mark> marks = marksOf(recorder->samples());
    std::size_t dropouts = 0;
    std::vector<Mark> merged;
    for (const Mark& mark : marks) {
        if (!merged.empty() && mark.on - merged.back().off < unit / 2) {
            merged.back().off = mark.off;
            ++dropouts;
        } else {
            merged.push_back(mark);
        }
    }
    std::size_t offLength = 0;
    double worst = 0;
    for (std::size_t i = 0; i + 1 < merged.size(); ++i) { // the last is cut by the release
        const double length = merged[i].off - merged[i].on;
        const double ideal = length < 2 * unit ? unit : 3 * unit;
        worst = std::max(worst, std::fabs(length - ideal));
        if (std::fabs(length - ideal) > 0.001)
            ++offLength;
        if (i + 1 < merged.size()) {
            const double gap = merged[i + 1].on - merged[i].off;
            worst = std::max(worst, std::fabs(gap - unit));
            if (std::fabs(gap - unit) > 0.001)
                ++offLength;
        }
    }
    double practiceMs = 0, sidetoneMs = 0;
    unsigned long long practiceUnder = 0, sidetoneUnder = 0;
    std::sscanf(lineOf(output, "stats").c_str(), "%lf %llu %lf %llu", &practiceMs, &practiceUnder,
                &sidetoneMs, &sidetoneUnder);
    std::printf("  marks %zu, dropouts %zu, elements or spaces off by more than 1 ms: %zu "
                "(largest %.3f ms)\n",
                merged.size(), dropouts, offLength, worst * 1000);
    std::printf("  underruns: sidetone %llu, practice %llu; characters decoded %s\n", sidetoneUnder,
                practiceUnder, lineOf(output, "decoded").c_str());
    std::printf("  CPU of the keying process while keying: %s %% of a core\n",
                lineOf(output, "cpu").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "all";
    if (mode == "--child-latency" && argc > 3)
        return childLatency(std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "--child-paddle" && argc > 2)
        return childPaddle(std::atof(argv[2]));
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Server server;
    startServer(server);
    if (!server.ready) {
        std::printf("no PulseAudio server could be started: nothing measured\n");
        return 1;
    }
    const std::string self = "/proc/self/exe";
    if (mode == "latency" || mode == "all")
        latency(self, server, argc > 2 && mode == "latency" ? std::atoi(argv[2]) : 200);
    if (mode == "paddle" || mode == "all")
        paddle(self, server, argc > 2 && mode == "paddle" ? std::atof(argv[2]) : 60);
    server.process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(server.runtime, ignored);
    return 0;
}
