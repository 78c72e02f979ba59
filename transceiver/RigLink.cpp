#include "transceiver/RigLink.h"

#include "transceiver/OpenLineGuard.h"

#include <hamlib/rig.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <deque>
#include <optional>

#include <sys/ioctl.h>

#include <unistd.h>

namespace transceiver {
namespace {

// A call for the link's thread, carried by the thread's event queue so that an urgent one can
// go ahead of the others.
class CallEvent : public QEvent {
public:
    static QEvent::Type kind() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    explicit CallEvent(std::function<void()> call) : QEvent(kind()), call_(std::move(call)) {}
    void run() { call_(); }

private:
    std::function<void()> call_;
};

QString hamlibWords(int status) { return QString::fromLatin1(rigerror2(status)).trimmed(); }

QString frequencyText(freq_t hz) { return QStringLiteral("%1 MHz").arg(hz / 1e6, 0, 'f', 6); }

} // namespace

class RigThreadContext : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != CallEvent::kind())
            return QObject::event(event);
        static_cast<CallEvent*>(event)->run();
        return true;
    }
};

// The radio as the link's thread sees it.
struct RigState {
    RigLink* link = nullptr;
    RigThreadContext* context = nullptr;
    RIG* rig = nullptr;
    QString location;
    bool serial = false;
    bool network = false;
    // This link asked for transmit and has not switched it off since.
    bool transmitOn = false;
    bool stopsMorse = false;
    // Sends asked for before the latest stop are not keyed.
    quint64 generation = 0;
    // What waits to be handed to the radio's keyer, with the time each piece takes to key.
    std::deque<std::pair<QByteArray, qint64>> pieces;
    QElapsedTimer clock;
    qint64 radioKeyingUntilMs = 0;
    QTimer* pacing = nullptr;
    QTimer* presence = nullptr;
};

namespace {

void reportOn(RigState& s, std::function<void(RigLink&)> signal) {
    RigLink* link = s.link;
    QMetaObject::invokeMethod(
        link, [link, signal = std::move(signal)] { signal(*link); }, Qt::QueuedConnection);
}

void closeRig(RigState& s) {
    s.presence->stop();
    s.pacing->stop();
    s.pieces.clear();
    if (!s.rig)
        return;
    rig_close(s.rig);
    rig_cleanup(s.rig);
    s.rig = nullptr;
    s.transmitOn = false;
}

// The device is gone: the radio is closed and the window told once.
void lose(RigState& s, const QString& why) {
    closeRig(s);
    reportOn(s, [message = QStringLiteral("Radio lost\n%1: %2").arg(s.location, why)](
                    RigLink& link) { Q_EMIT link.lost(message); });
}

bool deviceGone(const RigState& s) { return s.serial && !QFileInfo::exists(s.location); }

// A failed call: the loss of the device when that is what it was, else an error to show.
void callFailed(RigState& s, const QString& what, int status) {
    if (deviceGone(s)) {
        lose(s, QStringLiteral("No such file or directory"));
        return;
    }
    if (s.network && status == -RIG_EIO) {
        lose(s, hamlibWords(status));
        return;
    }
    reportOn(s,
             [message = QStringLiteral("%1 (%2)\n%3").arg(what, hamlibWords(status), s.location)](
                 RigLink& link) { Q_EMIT link.failed(message); });
}

// Sets Hamlib's configuration value `name`; false when Hamlib refuses it.
bool configure(RIG* rig, const std::string& name, const std::string& value) {
    return rig_set_conf(rig, rig_token_lookup(rig, name.c_str()), value.c_str()) == RIG_OK;
}

QString confValue(RIG* rig, const char* name) {
    char value[64] = {};
    if (rig_get_conf2(rig, rig_token_lookup(rig, name), value, sizeof value) != RIG_OK)
        return {};
    return QString::fromLatin1(value);
}

// Hamlib says only "IO error" when a serial device cannot be opened: the system's words say why.
QString openFailureWords(const RigState& s, int status) {
    if (!s.serial)
        return hamlibWords(status);
    const QByteArray path = s.location.toLocal8Bit();
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return hamlibWords(status);
}

QString noLineToSwitch(const QString& location, TransmitSwitch how) {
    const std::string_view line = transmitSwitchName(how);
    return QStringLiteral(
               "Unable to open the radio\n%1: the port has no %2 line to switch transmit")
        .arg(location, QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

bool switchesByLine(const RadioSettings& settings) {
    return settings.transmit == TransmitSwitch::Rts || settings.transmit == TransmitSwitch::Dtr;
}

// The lines held low while Hamlib opens the port: the transmit line too (the radio receives at
// connect), but not RTS where the model flow-controls with it.
int guardedLines(const PortFacts& port) {
    return port.hardwareHandshake ? TIOCM_DTR : TIOCM_RTS | TIOCM_DTR;
}

void openRig(RigState& s, int modelId, const RadioSettings& settings) {
    const auto fail = [&s](const QString& message) {
        closeRig(s);
        reportOn(s, [message](RigLink& link) { Q_EMIT link.openFailed(message); });
    };
    s.rig = rig_init(static_cast<rig_model_t>(modelId));
    if (!s.rig)
        return fail(
            QStringLiteral("Unable to open the radio: Hamlib has no model %1").arg(modelId));
    const long long port = rig_get_caps_int(static_cast<rig_model_t>(modelId), RIG_CAPS_PORT_TYPE);
    s.serial = port == RIG_PORT_SERIAL;
    s.network = port == RIG_PORT_NETWORK;
    s.stopsMorse =
        rig_get_function_ptr(static_cast<rig_model_t>(modelId), RIG_FUNCTION_STOP_MORSE) != nullptr;
    PortFacts facts{s.serial, confValue(s.rig, "serial_handshake") == u"Hardware", s.network};
    // Up before Hamlib opens the port, down once Hamlib has set the lines itself.
    std::optional<OpenLineGuard> guard;
    if (s.serial) {
        guard.emplace(s.location.toStdString(), guardedLines(facts));
        facts.modemLines = !guard->lacksModemLines();
        if (!facts.modemLines && switchesByLine(settings))
            return fail(noLineToSwitch(s.location, settings.transmit));
    }
    for (const auto& [name, value] : hamlibConfiguration(s.location.toStdString(), settings, facts))
        if (!configure(s.rig, name, value))
            return fail(QStringLiteral("Unable to open the radio: Hamlib refuses %1 %2")
                            .arg(QString::fromStdString(name), QString::fromStdString(value)));
    const int opened = rig_open(s.rig);
    if (guard)
        guard->stop();
    if (opened != RIG_OK)
        return fail(QStringLiteral("Unable to open the radio\n%1: %2")
                        .arg(s.location, openFailureWords(s, opened)));
    freq_t hz = 0;
    const int gotFrequency = rig_get_freq(s.rig, RIG_VFO_CURR, &hz);
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    const int gotMode = rig_get_mode(s.rig, RIG_VFO_CURR, &mode, &width);
    const QString frequency = gotFrequency == RIG_OK
                                  ? frequencyText(hz)
                                  : QStringLiteral("not read (%1)").arg(hamlibWords(gotFrequency));
    const QString modeName = gotMode == RIG_OK
                                 ? QString::fromLatin1(rig_strrmode(mode))
                                 : QStringLiteral("not read (%1)").arg(hamlibWords(gotMode));
    if (s.serial)
        s.presence->start();
    reportOn(s, [frequency, modeName](RigLink& link) { Q_EMIT link.opened(frequency, modeName); });
}

void switchTransmit(RigState& s, bool on) {
    if (!s.rig)
        return;
    // Any attempt may have keyed the radio; only a confirmed switch off undoes it.
    if (on)
        s.transmitOn = true;
    const int status = rig_set_ptt(s.rig, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
    if (status != RIG_OK) {
        callFailed(s,
                   on ? QStringLiteral("Unable to switch the radio to transmit")
                      : QStringLiteral("Unable to switch the radio to receive"),
                   status);
        return;
    }
    if (!on)
        s.transmitOn = false;
    reportOn(s, [on](RigLink& link) { Q_EMIT link.transmitSwitched(on); });
}

void sendNextPiece(RigState& s) {
    if (!s.rig || s.pieces.empty())
        return;
    const auto [text, ms] = s.pieces.front();
    s.pieces.pop_front();
    const int status = rig_send_morse(s.rig, RIG_VFO_CURR, text.constData());
    if (status != RIG_OK) {
        s.pieces.clear();
        callFailed(s, QStringLiteral("Unable to key Morse with the radio"), status);
        return;
    }
    const qint64 now = s.clock.elapsed();
    s.radioKeyingUntilMs = std::max(now, s.radioKeyingUntilMs) + ms;
    if (s.pieces.empty())
        return;
    // The next piece goes when half of this one is left: the radio's buffer never overflows,
    // and never runs dry.
    s.pacing->start(static_cast<int>(std::max<qint64>(0, s.radioKeyingUntilMs - ms / 2 - now)));
}

void stopKeying(RigState& s) {
    const bool wasKeying = !s.pieces.empty() || s.radioKeyingUntilMs > s.clock.elapsed();
    s.pieces.clear();
    s.pacing->stop();
    s.radioKeyingUntilMs = 0;
    if (!s.rig || !wasKeying)
        return;
    if (s.stopsMorse) {
        const int status = rig_stop_morse(s.rig, RIG_VFO_CURR);
        if (status == RIG_OK)
            return;
        // A daemon's radio may have no stop after all: the abort below still ends the keying.
        if (status != -RIG_ENAVAIL && status != -RIG_ENIMPL)
            callFailed(s, QStringLiteral("Unable to stop the radio's keyer"), status);
        if (!s.rig)
            return;
    }
    // Hamlib has no stop for this model's keyer: switching to receive ends its keying.
    s.transmitOn = true;
    switchTransmit(s, false);
}

} // namespace

RigLink::RigLink(QObject* parent)
    : QObject(parent), context_(new RigThreadContext), state_(std::make_unique<RigState>()) {
    // Hamlib switches the numbers' locale to "C" around its calls and back through a pointer the
    // switch itself frees, from the link's thread while ours may use the locale: with "C" in
    // place already, its switches change nothing. Qt formats numbers with QLocale, never with it.
    std::setlocale(LC_NUMERIC, "C");
    state_->link = this;
    state_->context = context_;
    context_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("radio"));
    thread_.start();
    const auto setUp = [](RigState& s) {
        // Hamlib's own tracing would flood the program's error output.
        rig_set_debug(RIG_DEBUG_NONE);
        s.clock.start();
        s.pacing = new QTimer(s.context);
        s.pacing->setSingleShot(true);
        s.presence = new QTimer(s.context);
        s.presence->setInterval(kPresenceCheckMs);
        QObject::connect(s.pacing, &QTimer::timeout, s.context, [&s] { sendNextPiece(s); });
        QObject::connect(s.presence, &QTimer::timeout, s.context, [&s] {
            if (s.rig && deviceGone(s))
                lose(s, QStringLiteral("No such file or directory"));
        });
    };
    // Urgent, as the calls at the end are: they must never overtake it, or they find no timers.
    post(setUp, true);
    // The link knows at once when the radio is no longer there.
    connect(this, &RigLink::openFailed, this, [this] { forget(); });
    connect(this, &RigLink::lost, this, [this] { forget(); });
}

void RigLink::forget() {
    open_ = false;
    keyingEnds_ = QDeadlineTimer(0);
}

RigLink::~RigLink() {
    post(
        [](RigState& s) {
            stopKeying(s);
            if (s.rig && s.transmitOn)
                rig_set_ptt(s.rig, RIG_VFO_CURR, RIG_PTT_OFF);
            closeRig(s);
            QThread::currentThread()->quit();
        },
        true);
    thread_.wait();
    delete context_; // its thread has ended
}

void RigLink::post(std::function<void(RigState&)> call, bool urgent) {
    RigState* state = state_.get();
    QCoreApplication::postEvent(context_,
                                new CallEvent([state, call = std::move(call)] { call(*state); }),
                                urgent ? Qt::HighEventPriority : Qt::NormalEventPriority);
}

void RigLink::open(int modelId, const QString& location, const RadioSettings& settings) {
    open_ = true;
    location_ = location;
    post([modelId, location, settings](RigState& s) {
        closeRig(s);
        s.location = location;
        openRig(s, modelId, settings);
    });
}

void RigLink::close() {
    if (!open_)
        return;
    forget();
    post([generation = ++generation_](RigState& s) {
        s.generation = generation;
        stopKeying(s);
        if (s.rig && s.transmitOn)
            switchTransmit(s, false);
        closeRig(s);
        reportOn(s, [](RigLink& link) { Q_EMIT link.closed(); });
    });
}

void RigLink::setTransmit(bool on) {
    post([on](RigState& s) { switchTransmit(s, on); });
}

void RigLink::sendMorse(const QString& text, int wpm, double seconds) {
    if (text.isEmpty())
        return;
    const qint64 totalMs = static_cast<qint64>(seconds * 1000);
    const qint64 now = keyingEnds_.hasExpired() ? 0 : keyingEnds_.remainingTime();
    keyingEnds_ = QDeadlineTimer(now + totalMs);
    post([text = text.toLatin1(), wpm, totalMs, generation = generation_](RigState& s) {
        if (!s.rig || generation != s.generation) // stopped before it began
            return;
        value_t speed{};
        speed.i = wpm;
        const int status = rig_set_level(s.rig, RIG_VFO_CURR, RIG_LEVEL_KEYSPD, speed);
        // A radio without a speed setting keys at its own.
        if (status != RIG_OK && status != -RIG_ENAVAIL && status != -RIG_ENIMPL)
            callFailed(s, QStringLiteral("Unable to set the radio's keyer speed"), status);
        const bool wasIdle = s.pieces.empty();
        for (qsizetype at = 0; at < text.size(); at += kMorsePiece) {
            const QByteArray piece = text.mid(at, kMorsePiece);
            s.pieces.emplace_back(piece, totalMs * piece.size() / text.size());
        }
        if (wasIdle && !s.pacing->isActive())
            sendNextPiece(s);
    });
}

void RigLink::stopMorse() {
    keyingEnds_ = QDeadlineTimer(0);
    post(
        [generation = ++generation_](RigState& s) {
            s.generation = generation;
            stopKeying(s);
        },
        true);
}

bool RigLink::transmitOffNow(int limitMs) {
    if (!open_)
        return true;
    keyingEnds_ = QDeadlineTimer(0);
    auto done = std::make_shared<QSemaphore>();
    post(
        [done, generation = ++generation_](RigState& s) {
            s.generation = generation;
            stopKeying(s);
            if (s.rig && s.transmitOn && rig_set_ptt(s.rig, RIG_VFO_CURR, RIG_PTT_OFF) == RIG_OK)
                s.transmitOn = false;
            done->release();
        },
        true);
    return done->tryAcquire(1, limitMs);
}

} // namespace transceiver
