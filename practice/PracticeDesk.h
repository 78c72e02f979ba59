#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace practice {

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
};

// What a send handed to the keyer, without the opener and the end sign.
struct SentPractice {
    int field;                   // 1, 2 (groups) or 3 (free text)
    std::u16string text;         // what the keyer took
    std::u16string characterSet; // the set the groups were drawn from; empty for field 3
};

// What the desk asks of the rest of the program.
struct PracticeHooks {
    // Runs first in every send; an error it raises ends the send before anything is keyed.
    std::function<void()> beforeSend;
    std::function<void(const QString&)> showStatus;
    // Told after every send; may be empty.
    std::function<void(const SentPractice&)> sent;
};

// Practice text: the group senders of fields 1 and 2, the free text of field 3, the lesson
// sessions, the delimiter between groups and the keyer buffer monitor.
class PracticeDesk {
public:
    PracticeDesk(PracticeControls controls, PracticeHooks hooks);

    // field: 1 or 2.
    void sendGroups(int field);
    void sendFreeText();
    void clearFreeText();

    // session: 1 … kSessionCount.
    void setSession(std::size_t session);
    void clearSessionChecks();

    // Turns the delimiter off, or asks for it (over `dialogParent`) and turns it on.
    void toggleDelimiter(QWidget* dialogParent);
    const QString& delimiter() const { return delimiter_; }
    // What stands between groups and words now: " ", or the delimiter framed in spaces.
    std::u16string groupSeparator() const;

    // Group 4: takes everything not yet keyed into the monitor; takes one keyed symbol.
    void readTransmitBuffer();
    void readReceiveBuffer();

private:
    PracticeControls controls_;
    PracticeHooks hooks_;
    QString delimiter_;
};

} // namespace practice
