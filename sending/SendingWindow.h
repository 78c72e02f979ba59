#pragma once

// The sending practice window: the learner keys a practice text with the keyboard or a key on a
// serial port or MIDI adapter, hears the sidetone, watches the keyer's decoder read it, and gets
// a score and figures about their fist when they stop for two seconds or press Ctrl+Return.
//
// How the program wires it (app/MarlekWindows.cpp):
//   TSendingWindow sendingWindow;
//   sendingWindow.setPracticeTextProvider([&](sending::TextSource source) {
//       return …;  // drawn as the main window's send of that source would draw it
//   });
//   sendingWindow.setCheckStore([&](const copycheck::SendingCheck& check) { … });
//   sendingWindow.setStopHook([&] { form1.Stop1Click(); });
//   View → Sending practice (action Sending1) shows it; the program's Stop (Esc in any window)
//   calls endSidetone().
//
// The keyboard keys while the window is active: Left Ctrl or "[" the dit paddle (or the straight
// key), Right Ctrl or "]" the dah paddle; auto-repeat is ignored. A key on a serial port or a MIDI
// adapter (the key source) keys while the window is shown. Every change goes to the keyer
// (_BrenoxKeyLines). The window never switches the radio.
//
// Controls by object name: "SendTextSource", "SendNewTextButton", "SendHearButton",
// "SendPracticeText", "SendDecoded", "SendCheckButton", "SendStopButton", "SendScore",
// "SendSpeed", "SendDitDah", "SendElementSpace", "SendCharacterSpace", "SendWordSpace",
// "SendEvenness", "SendPicture", "SendKeySource", "SendDevice", "SendDebounce", "SendSwap",
// "SendKeyMode", "SendKeyWpm", "SendStatus".

#include "sending/KeyLines.h"
#include "sending/SendingRules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TFistPicture;
namespace keyinput {
class MidiKey;
class SerialKey;
} // namespace keyinput

class TSendingWindow : public QWidget {
    Q_OBJECT
public:
    using PracticeTextProvider = std::function<std::u16string(sending::TextSource)>;
    using CheckStore = std::function<void(const copycheck::SendingCheck&)>;

    // `keyLines` is told every change of the learner's key: the keyer's _BrenoxKeyLines unless
    // given (tests that read what the keyboard keys).
    explicit TSendingWindow(QWidget* parent = nullptr, std::function<void(int)> keyLines = {});
    ~TSendingWindow() override;

    // Where the practice text comes from; without it there is nothing to key.
    void setPracticeTextProvider(PracticeTextProvider provider);
    // Where each check goes to be kept; without it checks are shown only.
    void setCheckStore(CheckStore store);
    // The program's Stop, which accounts for the practice it sent; without it the keyer is
    // stopped here (_BrenoxStop). With it, Esc is left to the program's own Stop shortcut.
    void setStopHook(std::function<void()> hook);

    // A new practice text from the chosen source.
    void newText();
    // Keys the practice text, for the learner to hear first.
    void hearFirst();
    // Scores what was keyed since the last check (as stopping for two seconds does).
    void checkNow();
    // Ends the sidetone and any keying of the practice text.
    void stopKeying();
    // Ends the sidetone only, e.g. when the program's Stop has stopped the keying.
    void endSidetone();

    std::u16string practiceText() const { return practice_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Paddle { None, Dit, Dah };

    void buildControls();
    QWidget* buildKeyControls();
    void loadSettings();
    void saveSettings() const;
    void applyKeyerValues();
    Paddle paddleOf(const QKeyEvent& key) const;
    bool handleKey(const QKeyEvent& key, bool pressed);
    void releaseKeyboard();
    void fillDevices();
    void reopenDevice();
    void closeDevice();
    void deviceLines(int lines);
    void deviceLost(const QString& message);
    void linesChanged(int lines);
    void poll();
    void startAttempt();
    void showAttempt();
    void showFigures(const copycheck::FistFigures& fist);
    void showStatus(const QString& text);
    sending::KeyMode keyMode() const;

    sending::KeyLines lines_;
    PracticeTextProvider practiceProvider_;
    CheckStore store_;
    std::function<void()> stopHook_;
    std::u16string practice_;
    std::u16string decoded_;
    std::vector<sending::KeyedElement> elements_;
    bool attempting_ = false;   // keying since the last check
    bool attemptShown_ = false; // what is read of it has replaced the last check's
    bool ditDown_ = false;      // the keyboard's paddles
    bool dahDown_ = false;
    bool loading_ = false; // the stored settings are being put into the controls

    QComboBox* textSource_ = nullptr;
    QLabel* practiceLabel_ = nullptr;
    QPlainTextEdit* decodedEdit_ = nullptr;
    QLabel* score_ = nullptr;
    QLabel* speed_ = nullptr;
    QLabel* ditDah_ = nullptr;
    QLabel* elementSpace_ = nullptr;
    QLabel* characterSpace_ = nullptr;
    QLabel* wordSpace_ = nullptr;
    QLabel* evenness_ = nullptr;
    TFistPicture* picture_ = nullptr;
    QComboBox* keySource_ = nullptr;
    QComboBox* device_ = nullptr;
    QSpinBox* debounce_ = nullptr;
    QCheckBox* swap_ = nullptr;
    QComboBox* keyModeBox_ = nullptr;
    QSpinBox* keyWpm_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* poll_ = nullptr;
    QTimer* stopped_ = nullptr; // two seconds without keying end an attempt
    keyinput::SerialKey* serialKey_ = nullptr;
    keyinput::MidiKey* midiKey_ = nullptr; // none where the machine has no MIDI
};
