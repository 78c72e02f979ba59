/*
 * Listens to one ALSA sequencer port and hands the key's line mask to a callback. start() opens
 * the sequencer, subscribes a port of its own to the chosen one and launches a thread. There run()
 * sleeps in poll, takeEvents() drains what has arrived, and handle() passes notes through
 * HeldNotes and the paddle swap. stop() wakes the thread through an eventfd, joins it and only
 * then closes the handles. The fields have no lock: start() fills them before the thread begins.
 */
#include "keyinput/MidiKey.h"

#include "keyinput/KeyRules.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace keyinput {

namespace {

// The sequencer's device: without it ALSA would only print why it cannot open it.
constexpr const char* kSequencerDevice = "/dev/snd/seq";

QString alsaError(int error) { return QString::fromLocal8Bit(snd_strerror(error)); }

// Returns a handle the caller must close, or nullptr with a negative code in `error`, taken from
// errno or from ALSA. The handle is non-blocking, which lets takeEvents() read until -EAGAIN
// instead of stalling.
snd_seq_t* openSequencer(int mode, int& error) {
    snd_seq_t* sequencer = nullptr;
    error = ::access(kSequencerDevice, R_OK | W_OK) == 0 ? 0 : -errno;
    if (error == 0)
        error = snd_seq_open(&sequencer, "default", mode, SND_SEQ_NONBLOCK);
    return error == 0 ? sequencer : nullptr;
}

// The address at the start of a port's entry ("24:0 Key adapter MIDI 1").
QString addressOf(const QString& port) { return port.section(QLatin1Char(' '), 0, 0); }

} // namespace

MidiKey::MidiKey(QObject* parent) : QObject(parent) {}

MidiKey::~MidiKey() { stop(); }

bool MidiKey::available() {
    int error = 0;
    snd_seq_t* sequencer = openSequencer(SND_SEQ_OPEN_INPUT, error);
    if (sequencer)
        snd_seq_close(sequencer);
    return sequencer != nullptr;
}

QStringList MidiKey::ports() {
    int error = 0;
    snd_seq_t* sequencer = openSequencer(SND_SEQ_OPEN_INPUT, error);
    if (!sequencer)
        return {};
    QStringList result;
    const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    // Both records live on the stack until the function returns, so there is nothing to free.
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // -1 makes the query begin before the first client; the port number is reset the same way for
    // each client below.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer, client) >= 0) {
        const int clientId = snd_seq_client_info_get_client(client);
        // The system client is no key, and this connection is itself a client in the list.
        if (clientId == SND_SEQ_CLIENT_SYSTEM || clientId == snd_seq_client_id(sequencer))
            continue;
        snd_seq_port_info_set_client(port, clientId);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(sequencer, port) >= 0) {
            const unsigned capability = snd_seq_port_info_get_capability(port);
            // Both bits are required: the port must be readable and must let others subscribe to
            // it.
            if ((capability & readable) != readable || (capability & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            result << QStringLiteral("%1:%2 %3")
                          .arg(clientId)
                          .arg(snd_seq_port_info_get_port(port))
                          .arg(QString::fromUtf8(snd_seq_port_info_get_name(port)));
        }
    }
    snd_seq_close(sequencer);
    return result;
}

std::optional<QString> MidiKey::start(const MidiKeySettings& settings,
                                      std::function<void(int lines)> onLines) {
    // An earlier thread reads the fields set below, so it has to end first.
    stop();
    int error = 0;
    sequencer_ = openSequencer(SND_SEQ_OPEN_INPUT, error);
    if (!sequencer_)
        return QStringLiteral("There is no MIDI sequencer here (%1): %2")
            .arg(QString::fromLatin1(kSequencerDevice), alsaError(error));
    port_ = settings.port;
    snd_seq_set_client_name(sequencer_, "Marlek Control");
    // The port is writable because the adapter's events are delivered into it.
    const int ownPort = snd_seq_create_simple_port(
        sequencer_, "Key", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t source{};
    const QByteArray address = addressOf(port_).toUtf8();
    // The chain ends at the first step that fails, so each step can rely on the ones before it. No
    // thread runs yet, so on failure stop() only closes what was opened.
    std::optional<QString> problem;
    if (ownPort < 0)
        problem = QStringLiteral("Cannot make a MIDI port to listen to %1: %2")
                      .arg(port_, alsaError(ownPort));
    else if ((error = snd_seq_parse_address(sequencer_, &source, address.constData())) < 0)
        problem = QStringLiteral("There is no MIDI port %1: %2").arg(port_, alsaError(error));
    else if ((error = snd_seq_connect_from(sequencer_, ownPort, source.client, source.port)) < 0)
        problem =
            QStringLiteral("Cannot listen to the MIDI port %1: %2").arg(port_, alsaError(error));
    else if ((stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0)
        problem = QStringLiteral("Cannot listen to the MIDI port %1: %2")
                      .arg(port_, QString::fromLocal8Bit(std::strerror(errno)));
    if (problem) {
        stop();
        return problem;
    }
    // The system's announcements tell when the adapter goes away.
    snd_seq_connect_from(sequencer_, ownPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    sourceClient_ = source.client;
    sourcePort_ = source.port;
    swap_ = settings.swap;
    // Notes left held in an earlier session must not keep a line closed in this one.
    held_ = HeldNotes();
    onLines_ = std::move(onLines);
    // Comes last because run() uses the fields above without a lock.
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

// May be called twice or with nothing started. A thread that ended by itself is still joinable and
// is joined here too, as it must be before `thread_` is assigned again or destroyed. Must not be
// called from `onLines`, since the key's thread would then wait for itself.
void MidiKey::stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0)
        ::close(stopFd_);
    stopFd_ = -1;
    if (sequencer_)
        snd_seq_close(sequencer_);
    sequencer_ = nullptr;
}

void MidiKey::run() {
    const int count = snd_seq_poll_descriptors_count(sequencer_, POLLIN);
    // The extra slot, at index `count`, is for the eventfd; ALSA's own descriptors fill the ones
    // before it.
    std::vector<pollfd> descriptors(size_t(count) + 1);
    snd_seq_poll_descriptors(sequencer_, descriptors.data(), unsigned(count), POLLIN);
    descriptors[size_t(count)] = pollfd{stopFd_, POLLIN, 0};
    for (;;) {
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR) {
            reportLost(QStringLiteral("The MIDI key on %1 stopped answering: %2")
                           .arg(port_, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        // Looked at before the events, so a stop wins over notes still waiting.
        if (descriptors[size_t(count)].revents)
            return;
        if (!takeEvents())
            return;
    }
}

// Reads until -EAGAIN rather than once per wake-up: ALSA may fetch several events into its own
// buffer, and one left there would not wake poll.
bool MidiKey::takeEvents() {
    for (;;) {
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(sequencer_, &event);
        if (result == -EAGAIN)
            return true;
        if (result == -ENOSPC) {
            // Events were lost, a release perhaps: the key counts as open until it moves again.
            held_ = HeldNotes();
            onLines_(0);
            continue;
        }
        if (result < 0) {
            reportLost(QStringLiteral("The MIDI key on %1 stopped answering: %2")
                           .arg(port_, alsaError(result)));
            return false;
        }
        if (event && !handle(*event))
            return false;
    }
}

bool MidiKey::handle(const snd_seq_event_t& event) {
    // Client and port are both compared because the system's announcements arrive at the same port
    // as the notes.
    const bool fromKey = event.source.client == sourceClient_ && event.source.port == sourcePort_;
    if (fromKey && (event.type == SND_SEQ_EVENT_NOTEON || event.type == SND_SEQ_EVENT_NOTEOFF)) {
        const auto kind =
            event.type == SND_SEQ_EVENT_NOTEON ? MidiEvent::NoteOn : MidiEvent::NoteOff;
        // A repeated note on leaves the mask as it was and makes no callback. With the swap set,
        // note 1 alone gives mask 1 and is passed on as 2.
        if (const auto lines = held_.apply(kind, event.data.note.note, event.data.note.velocity))
            onLines_(swapped(*lines, swap_));
    }
    // An announcement has the system as its source; the address of what went away is in its data.
    const bool clientGone =
        event.type == SND_SEQ_EVENT_CLIENT_EXIT && event.data.addr.client == sourceClient_;
    const bool portGone = event.type == SND_SEQ_EVENT_PORT_EXIT &&
                          event.data.addr.client == sourceClient_ &&
                          event.data.addr.port == sourcePort_;
    if (clientGone || portGone) {
        reportLost(QStringLiteral("The MIDI key on %1 is gone").arg(port_));
        return false;
    }
    return true;
}

// Runs on the key's thread. The line is opened directly, without waiting for the object's event
// loop, while the signal is queued to the object's own thread. The lambda copies `message` because
// it runs after this call has returned.
void MidiKey::reportLost(const QString& message) {
    onLines_(0);
    QMetaObject::invokeMethod(
        this, [this, message] { Q_EMIT lost(message); }, Qt::QueuedConnection);
}

} // namespace keyinput
