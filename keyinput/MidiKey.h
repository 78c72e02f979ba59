#pragma once

#include "keyinput/KeyRules.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <thread>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_seq_event snd_seq_event_t;

namespace keyinput {

struct MidiKeySettings {
    // One of ports(): "client:port name" (or any address the sequencer parses, "client:port").
    QString port;
    // Exchanges the paddles.
    bool swap = false;
};

// A MIDI key adapter through the ALSA sequencer: its notes (see lineOfNote) become the key's
// lines. Where the machine has no sequencer, available() is false and there is nothing to offer.
class MidiKey : public QObject {
    Q_OBJECT
public:
    using Settings = MidiKeySettings;
    explicit MidiKey(QObject* parent = nullptr);
    ~MidiKey() override;

    // Whether the sequencer can be opened here.
    static bool available();
    // The ports that send MIDI, as start() takes them; empty without a sequencer.
    static QStringList ports();

    // Listens to the port; `onLines` gets the key's lines (bit 0 dit or straight key, bit 1 dah)
    // on the key's own thread at every change. nullopt when it runs, else why not.
    std::optional<QString> start(const MidiKeySettings& settings,
                                 std::function<void(int lines)> onLines);
    std::optional<QString> start(const QString& port, bool swap,
                                 std::function<void(int lines)> onLines) {
        return start(MidiKeySettings{port, swap}, std::move(onLines));
    }
    // Stops listening; returns once the thread has ended. It reports no release: the caller that
    // stops the key ends its tone.
    void stop();

Q_SIGNALS:
    // The adapter went away while keying (unplugged): `onLines` has had 0 and the thread has
    // ended. Emitted in the object's own thread.
    void lost(const QString& message);

private:
    void run();
    // Handles the events waiting; false once the adapter is gone.
    bool takeEvents();
    // Handles one event; false once the adapter is gone.
    bool handle(const snd_seq_event_t& event);
    void reportLost(const QString& message);

    QString port_;
    bool swap_ = false;
    std::function<void(int)> onLines_;
    HeldNotes held_;
    snd_seq_t* sequencer_ = nullptr;
    int sourceClient_ = -1;
    int sourcePort_ = -1;
    int stopFd_ = -1; // an eventfd that wakes the thread to end
    std::thread thread_;
};

} // namespace keyinput
