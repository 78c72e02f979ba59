#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace keyinput {

struct SerialKeySettings {
    // The serial port: a path, or a bare name under /dev ("ttyUSB0").
    QString device;
    // How long a contact's change must hold before it counts.
    int debounceMs = 5;
    // Exchanges the paddles.
    bool swap = false;
};

// A key or paddle on a serial port's modem lines, wired as most are: DTR and RTS raised as the
// contacts' supply, CTS the dit paddle (or the straight key), DSR the dah paddle. The lines are
// read on a thread of its own that sleeps in TIOCMIWAIT until they change (or, where the driver
// cannot wait, reads them every millisecond). stop() wakes that thread with the signal
// SIGRTMIN + 5, whose handler (installed at the first start) does nothing.
class SerialKey : public QObject {
    Q_OBJECT
public:
    using Settings = SerialKeySettings;
    explicit SerialKey(QObject* parent = nullptr);
    ~SerialKey() override;

    // Opens the port and starts reading; `onLines` gets the key's lines (bit 0 dit or straight
    // key, bit 1 dah) on the key's own thread at every change that holds. nullopt when it runs,
    // else why not, naming the device.
    std::optional<QString> start(const SerialKeySettings& settings,
                                 std::function<void(int lines)> onLines);
    // Stops reading and closes the port; returns once the thread has ended. It reports no release:
    // the caller that stops the key ends its tone.
    void stop();

Q_SIGNALS:
    // The port went away while keying (an adapter unplugged): `onLines` has had 0 and the thread
    // has ended; stop() lets go of the port. Emitted in the object's own thread.
    void lost(const QString& message);

private:
    void run();
    bool readLines(unsigned& modemLines, bool& moved);
    bool changedSinceReading();
    bool waitForChange();
    void sleepUntil(std::chrono::nanoseconds steadyTime);
    void reportLost(int error);

    QString device_;
    SerialKeySettings settings_;
    std::function<void(int)> onLines_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    // The change counters at the last reading, where the port keeps them.
    bool countsKnown_ = false;
    int counts_[2] = {}; // CTS, DSR
    // The driver cannot wait for changes: the lines are read at short intervals.
    bool pollLines_ = false;
    std::mutex endMutex_;
    std::condition_variable ended_;
    bool threadEnded_ = false;
};

} // namespace keyinput
