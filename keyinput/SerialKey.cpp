#include "keyinput/SerialKey.h"

#include "keyinput/KeyRules.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace keyinput {

namespace {

// TIOCMIWAIT has no time limit: stop() ends the wait with this signal, whose handler does
// nothing but makes the wait return EINTR.
int wakeSignal() { return SIGRTMIN + 5; }

void installWakeHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the wait must end
        sigaction(wakeSignal(), &action, nullptr);
    });
}

QString fullPath(const QString& device) {
    return device.contains(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::chrono::nanoseconds steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

constexpr int kKeyModemLines = TIOCM_CTS | TIOCM_DSR;
// Some USB serial drivers never tell line changes (TIOCMIWAIT fails): their lines are read this
// often instead, on the key's own thread.
constexpr std::chrono::milliseconds kPollInterval(1);

} // namespace

SerialKey::SerialKey(QObject* parent) : QObject(parent) {}

SerialKey::~SerialKey() { stop(); }

std::optional<QString> SerialKey::start(const SerialKeySettings& settings,
                                        std::function<void(int lines)> onLines) {
    stop();
    device_ = fullPath(settings.device);
    fd_ = ::open(device_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return QStringLiteral("Cannot open the key's serial port %1: %2")
            .arg(device_, errorText(errno));
    // The contacts take their supply from DTR and RTS.
    const int supply = TIOCM_DTR | TIOCM_RTS;
    unsigned modemLines = 0;
    bool moved = false;
    countsKnown_ = false;
    pollLines_ = false;
    if (::ioctl(fd_, TIOCMBIS, &supply) != 0 || !readLines(modemLines, moved)) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        return QStringLiteral("The serial port %1 has no modem lines for a key: %2")
            .arg(device_, errorText(error));
    }
    settings_ = settings;
    onLines_ = std::move(onLines);
    installWakeHandler();
    stopping_ = false;
    threadEnded_ = false;
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

void SerialKey::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        // The signal may come just before the thread goes into a wait: repeat it until it ends.
        std::unique_lock lock(endMutex_);
        while (!threadEnded_) {
            pthread_kill(thread_.native_handle(), wakeSignal());
            ended_.wait_for(lock, std::chrono::milliseconds(2));
        }
        lock.unlock();
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void SerialKey::run() {
    Debounce debounce(std::chrono::milliseconds(std::max(0, settings_.debounceMs)));
    unsigned modemLines = 0;
    bool moved = false;
    while (!stopping_) {
        if (!readLines(modemLines, moved)) {
            reportLost(errno);
            break;
        }
        if (const auto lines = debounce.read(linesFromModem(modemLines), moved, steadyNow()))
            onLines_(swapped(*lines, settings_.swap));
        if (const auto readAgainAt = debounce.readAgainAt()) {
            sleepUntil(*readAgainAt);
            continue;
        }
        // A change between the reading and the wait would not end the wait.
        if (stopping_ || changedSinceReading())
            continue;
        if (!waitForChange()) {
            reportLost(errno);
            break;
        }
    }
    std::lock_guard lock(endMutex_);
    threadEnded_ = true;
    ended_.notify_all();
}

// The modem lines now, and whether the key's lines changed since the last reading as the port's
// change counters tell (a bounce that ended before the reading). Ports without counters tell
// only what the lines read.
bool SerialKey::readLines(unsigned& modemLines, bool& moved) {
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0)
        return false;
    modemLines = unsigned(lines);
    serial_icounter_struct counters{};
    moved = false;
    if (::ioctl(fd_, TIOCGICOUNT, &counters) == 0) {
        moved = countsKnown_ && (counters.cts != counts_[0] || counters.dsr != counts_[1]);
        counts_[0] = counters.cts;
        counts_[1] = counters.dsr;
        countsKnown_ = true;
    }
    return true;
}

bool SerialKey::changedSinceReading() {
    serial_icounter_struct counters{};
    return countsKnown_ && ::ioctl(fd_, TIOCGICOUNT, &counters) == 0 &&
           (counters.cts != counts_[0] || counters.dsr != counts_[1]);
}

// Sleeps until the lines change, or a short while where the driver cannot tell changes; false
// when the port failed.
bool SerialKey::waitForChange() {
    if (!pollLines_) {
        if (::ioctl(fd_, TIOCMIWAIT, kKeyModemLines) == 0 || errno == EINTR)
            return true;
        if (errno != ENOTTY && errno != EINVAL && errno != ENOSYS)
            return false;
        pollLines_ = true;
    }
    sleepUntil(steadyNow() + kPollInterval);
    return true;
}

void SerialKey::sleepUntil(std::chrono::nanoseconds steadyTime) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(steadyTime);
    const timespec until{time_t(seconds.count()), long((steadyTime - seconds).count())};
    // steady_clock is CLOCK_MONOTONIC here; a signal (stop) ends the sleep early.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void SerialKey::reportLost(int error) {
    onLines_(0);
    const QString message =
        QStringLiteral("The key's serial port %1 is gone: %2").arg(device_, errorText(error));
    QMetaObject::invokeMethod(
        this, [this, message] { Q_EMIT lost(message); }, Qt::QueuedConnection);
}

} // namespace keyinput
