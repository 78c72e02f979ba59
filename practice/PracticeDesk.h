#pragma once

#include <QList>
#include <QString>

#include "practice/SendLedger.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStatusBar;
class QWidget;

namespace practice {

class KeyingSign;

// The controls the practice desk drives; all of them belong to the main window.
struct PracticeControls {
    QSpinBox* count1;
    QLineEdit* set1;
    QSpinBox* count2;
    QLineEdit* set2;
    QPlainTextEdit* freeText;
    QCheckBox* withOpener;
    QCheckBox* withEnd;
    QPlainTextEdit* monitor;
    QList<QAction*> sessionItems; // "Set Session 1" … "Set Session 11", in order
    QAction* delimiterItem;
    QStatusBar* statusBar;
};

// What a send handed to the keyer, without the opener and the end sign.
struct SentPractice {
    int field;                   // 1, 2 (groups) or 3 (free text)
    std::u16string text;         // what the keyer took
    std::u16string characterSet; // the set the groups were drawn from; empty for field 3
    bool cutShort = false;       // the keyer's buffer was full and refused the rest
};

// What the rest of the program adds to sending; any may be empty.
struct PracticeHooks {
    // Runs first in every send, e.g. switching the radio to transmit; an error it raises ends
    // the send before anything is keyed.
    std::function<void()> beforeSend;
    // Told what each send handed to the keyer.
    std::function<void(const SentPractice&)> sent;
    // One draw weight per position of a character set, or none for the uniform draw.
    std::function<std::vector<double>(std::u16string_view set)> drawWeights;
    // Runs after Stop emptied the keyer, told how many symbols at the end of the practice the
    // sends handed on were never keyed whole.
    std::function<void(std::uint64_t unkeyedPractice)> stopped;
    // Asked after beforeSend: true when a radio keys the practice itself. The send then goes
    // whole to keyByRadio, with the time it takes to key, and the keyer stays silent.
    std::function<bool()> radioKeys;
    std::function<void(std::u16string_view practice, double seconds)> keyByRadio;
};

// Practice text: the group senders of fields 1 and 2, the free text of field 3, the lesson
// sessions, the delimiter between groups and the keyer buffer monitor.
class PracticeDesk {
public:
    PracticeDesk(PracticeControls controls, std::function<void(const QString&)> showStatus);

    void setHooks(PracticeHooks hooks);

    // field: 1 or 2.
    void sendGroups(int field);
    void sendFreeText();
    // Empties the keyer; the symbol sounding ends at its next element.
    void stop();

    // What a send would put into the keyer now, without keying it: field 1's or 2's groups
    // drawn from `seed` (a send draws from a seed of the clock's), or field 3's text framed as
    // its boxes ask. At most the keyer's capacity of symbols, as a send.
    std::vector<std::uint8_t> composedGroups(int field, std::uint64_t seed) const;
    std::vector<std::uint8_t> composedFreeText() const;
    // Where sends take their seed; tests make it repeatable.
    void setSeedSource(std::function<std::uint64_t()> seedSource);
    void clearFreeText();

    // session: 1 … kSessionCount.
    void setSession(std::size_t session);
    void clearSessionChecks();

    // Turns the delimiter off, or asks for it (over `dialogParent`) and turns it on.
    void toggleDelimiter(QWidget* dialogParent);
    const QString& delimiter() const { return delimiter_; }
    // What stands between groups and words now: " ", or the delimiter framed in spaces.
    std::u16string groupSeparator() const;

    // The checked lesson session, 1 … kSessionCount, or 0 when none is checked.
    int currentSession() const;

    // Group 4: takes everything not yet keyed into the monitor; takes one keyed symbol.
    void readTransmitBuffer();
    void readReceiveBuffer();

private:
    // What a group send of field 1 or 2 is made of, read from the controls once.
    struct GroupOrder {
        int count;
        std::u16string characters;
        std::u16string separator;
    };
    GroupOrder groupOrder(int field) const;
    // Runs the hook before a send; sends before an idle keyer are done with.
    void beginSend();
    // Composes the groups into `put`, as a send does; returns the symbols taken.
    template <class Put>
    std::uint64_t composeGroupsOf(const GroupOrder& order, std::uint64_t seed, Put&& put) const;
    // Hands what a send put on, without its opener and end sign.
    void handOn(int field, std::u16string_view put, std::u16string_view opener,
                std::u16string_view end, std::u16string characterSet, bool cutShort);

    PracticeControls controls_;
    std::function<void(const QString&)> showStatus_;
    PracticeHooks hooks_;
    SendLedger ledger_;
    KeyingSign* sign_; // the status bar owns it
    QString delimiter_;
    std::function<std::uint64_t()> seedSource_;
    // The send under way goes to a radio's keyer, not to ours.
    bool radioTakes_ = false;
};

} // namespace practice
