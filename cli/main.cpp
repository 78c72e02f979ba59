// marlek-cw: text to Morse code in a sound file.
#include "audiofile/SoundFile.h"
#include "audiofile/TextSymbols.h"
#include "cli/Options.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Being a SoundFileError, it has to be caught before that type in main, or an interrupt would end
// with status 1 instead of 130.
class Interrupted : public audiofile::SoundFileError {
public:
    Interrupted() : SoundFileError("interrupted") {}
};

// Interrupts become a descriptor the work checks, so it can clean up after itself: a read of a
// silent terminal or pipe waits on it too, and nothing polls on a timer.
class SignalWatch {
public:
    SignalWatch() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, signal);
        // New threads inherit the mask. One started earlier could still take the signal with its
        // default action, which ends the process before the destructors clean up.
        pthread_sigmask(SIG_BLOCK, &set, nullptr); // before any other thread starts
        // Non-blocking, so that caught() returns at once when no signal waits.
        descriptor_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (descriptor_ < 0)
            throw audiofile::SoundFileError(std::string("signals: ") + std::strerror(errno));
    }
    ~SignalWatch() { ::close(descriptor_); }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable once an interrupt is waiting.
    int descriptor() const { return descriptor_; }
    // Whether an interrupt came; safe from any thread.
    bool caught() {
        signalfd_siginfo info{};
        // The read takes the signal off the descriptor, so its number is kept: later calls still
        // answer true although there is nothing left to read.
        if (caught_ == 0 && ::read(descriptor_, &info, sizeof info) == sizeof info)
            caught_ = static_cast<int>(info.ssi_signo);
        return caught_ != 0;
    }

private:
    int descriptor_ = -1;
    // 0 means none yet; signal numbers start at 1.
    std::atomic<int> caught_{0};
};

// The text, read and decoded as the renderer asks for it; an interrupt ends a read that waits on
// a silent terminal or pipe.
class TextFile : public audiofile::SymbolSource {
public:
    TextFile(std::string name, SignalWatch& signals) : name_(std::move(name)), signals_(signals) {
        if (name_ == "-") {
            descriptor_ = STDIN_FILENO;
            name_ = "standard input";
        } else {
            descriptor_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
            if (descriptor_ < 0)
                throw audiofile::SoundFileError(name_ + ": " + std::strerror(errno));
            // Standard input is not ours to close, so the flag is set for opened files alone.
            owned_ = true;
        }
        // A pipe or terminal has no size to go by: size_ stays 0 and share() then reports 0.
        struct stat status {};
        if (::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode))
            size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~TextFile() override {
        if (owned_)
            ::close(descriptor_);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    std::optional<std::uint8_t> next() override {
        // An empty queue is not yet the end, since readMore can come back without symbols, for
        // instance after EAGAIN. Once ended_ is set and the queue is drained, further calls keep
        // returning nothing.
        while (symbols_.empty() && !ended_)
            readMore();
        if (symbols_.empty())
            return std::nullopt;
        const std::uint8_t symbol = symbols_.front();
        symbols_.pop_front();
        return symbol;
    }
    // Counts bytes read, not symbols handed out, so it runs ahead by up to a buffer: a 1000-byte
    // file can report 1.0 after its first read. The cap covers a file that grows meanwhile.
    double share() const override {
        return size_ > 0 ? std::min(1.0, static_cast<double>(read_) / size_) : 0.0;
    }
    std::uint64_t skipped() const { return decoder_.skipped(); }

private:
    void readMore() {
        // Waits without a timeout for whichever comes first, text or an interrupt.
        pollfd waiting[] = {{descriptor_, POLLIN, 0}, {signals_.descriptor(), POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
            throw audiofile::SoundFileError(name_ + ": " + std::strerror(errno));
        // Asked before the read, so an interrupt wins over text that is ready too.
        if (signals_.caught())
            throw Interrupted();
        // Tests for any event, not just POLLIN: a closed pipe may report POLLHUP alone, and the
        // read below then returns 0 and ends the text.
        if (waiting[0].revents == 0)
            return;
        char buffer[65536];
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        if (count < 0) {
            // Not failures: next() simply calls again. EAGAIN can occur where standard input was
            // handed over in non-blocking mode.
            if (errno == EINTR || errno == EAGAIN)
                return;
            throw audiofile::SoundFileError(name_ + ": " + std::strerror(errno));
        }
        if (count == 0) {
            decoder_.finish();
            ended_ = true;
            return;
        }
        read_ += static_cast<std::uint64_t>(count);
        decoded_.clear();
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)), decoded_);
        symbols_.insert(symbols_.end(), decoded_.begin(), decoded_.end());
    }

    std::string name_;
    SignalWatch& signals_;
    int descriptor_ = -1;
    bool owned_ = false;
    bool ended_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    audiofile::TextSymbols decoder_;
    std::vector<std::uint8_t> decoded_;
    std::deque<std::uint8_t> symbols_;
};

// Whole seconds, rounded down, with minutes that do not roll over into hours: 1653750 samples at
// 22050 Hz are 75 seconds, "1:15", and two hours read "120:00". The rate must not be 0.
std::string duration(std::uint64_t samples, int rate) {
    const auto seconds = static_cast<long long>(samples / static_cast<std::uint64_t>(rate));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

// A bar on the terminal, redrawn when it changes.
class ProgressBar {
public:
    explicit ProgressBar(int rate) : rate_(rate) {}
    void show(double share, std::uint64_t samples) {
        const int filled = static_cast<int>(share * kWidth);
        const int percent = static_cast<int>(share * 100);
        const std::uint64_t seconds = samples / static_cast<std::uint64_t>(rate_);
        // The callback may come far more often than the line changes. The bar moves every 2
        // percent, so comparing the percentage covers it as well.
        if (percent == percent_ && seconds == seconds_)
            return;
        percent_ = percent;
        seconds_ = seconds;
        // The width pads to 50 columns and the precision cuts the row of signs: a share of 0.5
        // shows 25 signs and 25 blanks. The carriage return makes the next drawing overwrite this
        // one.
        std::fprintf(stderr, "\r[%-*.*s] %3d%%  %s", kWidth, filled,
                     "##################################################", percent,
                     duration(samples, rate_).c_str());
        std::fflush(stderr);
    }
    // Back to the start of the line and erase it, so the closing messages do not land on remains
    // of the bar.
    void end() { std::fputs("\r\033[K", stderr); }

private:
    static constexpr int kWidth = 50;
    int rate_;
    // Neither start value occurs in a real report, so the first show() draws.
    int percent_ = -1;
    std::uint64_t seconds_ = ~0ull;
};

int run(const cli::Options& options, SignalWatch& signals) {
    TextFile text(options.input, signals);
    // Without a terminal no bar is drawn, which keeps carriage returns out of a redirected log.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    ProgressBar bar(options.sound.sampleRate);
    const audiofile::SoundResult result = audiofile::writeSound(
        text, options.output, options.sound, [&](double share, std::uint64_t samples) {
            if (terminal)
                bar.show(share, samples);
            // An interrupt has two ways out: while the text is being read, readMore throws; while
            // sound is being made, this false asks writeSound to stop, and the cancelled result
            // becomes the same exception below.
            return !signals.caught();
        });
    if (terminal)
        bar.end();
    if (result.cancelled)
        throw Interrupted();
    for (const std::string& file : result.rf64Files)
        std::fprintf(stderr,
                     "marlek-cw: %s: too long for a WAV file's 4 GiB; written as RF64 (a WAV of "
                     "64-bit sizes)\n",
                     file.c_str());
    // Names a single file, or the count with the first and last name, as in "3 files, a-001.wav …
    // a-003.wav". The list must not be empty here.
    const std::string written = result.files.size() == 1
                                    ? result.files[0]
                                    : std::to_string(result.files.size()) + " files, " +
                                          result.files.front() + " … " + result.files.back();
    std::fprintf(stderr,
                 "marlek-cw: %s: %s of Morse; %llu characters skipped (no Morse for them)\n",
                 written.c_str(), duration(result.samples, options.sound.sampleRate).c_str(),
                 static_cast<unsigned long long>(text.skipped()));
    return 0;
}

// The size past which a WAV file goes on as RF64 may be set lower for tests, which cannot write
// 4 GiB.
cli::Options withTestLimits(cli::Options options) {
    // An environment variable, in decimal bytes, and not an option, so the help text does not list
    // it.
    if (const char* limit = std::getenv("MARLEK_CW_WAV_LIMIT"))
        options.sound.wavLimitBytes = std::strtoull(limit, nullptr, 10);
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const cli::Parsed parsed = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "marlek-cw: %s\nTry 'marlek-cw --help'.\n", parsed.error.c_str());
        return 2;
    }
    const cli::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(cli::helpText().c_str(), stdout);
        return 0;
    }
    try {
        // Built before run() so that the signals are blocked before the rendering starts, and
        // destroyed after it, as the text and the callback hold references to it.
        SignalWatch signals;
        return run(withTestLimits(options), signals);
    } catch (const Interrupted&) {
        std::fprintf(stderr, "\nmarlek-cw: interrupted; no file written\n");
        // The shell's convention for SIGINT, 128 + 2; SIGTERM and SIGHUP end with it too.
        return 130;
    } catch (const audiofile::SoundFileError& error) {
        std::fprintf(stderr, "marlek-cw: %s\n", error.what());
        // Handled like a wrong command line, with the same hint and status 2. It has to stand
        // before std::exception, its base, which would give status 1.
        return 1;
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "marlek-cw: %s\nTry 'marlek-cw --help'.\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        // Anything else is a fault of ours or out of memory: said plainly, and, as for any
        // failure, the files' destructors have removed what was begun.
        std::fprintf(stderr, "marlek-cw: %s\n", error.what());
        return 1;
    }
}
