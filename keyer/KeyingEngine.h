#pragma once

#include "keyer/KeyerSettings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brenoxex {

// Where an engine finds the symbols to key and reports the ones it has keyed. Every call may
// come from the engine's own threads.
class KeyingFeed {
public:
    // The next symbol to key, taken out of the transmit buffer, or -1 when there is none.
    virtual int nextSymbolToKey() = 0;
    // A symbol has been keyed completely (a line break: its place in the keying has come).
    virtual void symbolKeyed(std::uint8_t symbol) = 0;
    // The settings to key the next character with.
    virtual KeyerSettings keyerSettings() const = 0;
    // Empties the transmit buffer without keying or reporting anything; true if it held any.
    virtual bool discardWaiting() = 0;
    // The learner's keying as decoded: a character (the transmit buffer's codes, 32 after a word
    // space, 0 for a pattern that is no character), and each element with its length.
    virtual void keyedCharacter(int /*symbol*/) {}
    virtual void keyedElement(int /*kind*/, std::int32_t /*microseconds*/) {}

protected:
    ~KeyingFeed() = default;
};

// Turns symbols into Morse. The exchange owns one engine for the life of the process.
class KeyingEngine {
public:
    virtual ~KeyingEngine() = default;
    // Begins pulling from `feed`; returns the exchange's start-up result (1 audible, 0 silent,
    // -1 no keyer at all: see brenoxex.h).
    virtual int start(KeyingFeed& feed) = 0;
    // New symbols wait in the feed. Called on the caller's thread; must return at once.
    virtual void wake() = 0;
    // A keyer value was set. Called on the caller's thread; must return at once.
    virtual void settingsChanged() {}
    // Stops keying and releases the engine's resources; called once, before destruction.
    virtual void stop() = 0;
    // A symbol taken from the feed has not yet been heard to its end.
    virtual bool keying() const { return false; }
    // Empties the feed's transmit buffer and ends the sounding symbol at its next element
    // boundary, without reporting it; true if anything was waiting or sounding.
    virtual bool stopKeying(KeyingFeed& feed) { return feed.discardWaiting(); }
    // The learner's key lines now (see _BrenoxKeyLines). Called on any thread; must return at
    // once. False when this engine has no key.
    virtual bool keyLines(int /*lines*/) { return false; }
    // Plays through the named sink from now on ("" the server's default); 1 when taken up (an
    // engine without sound takes up any), 0 when the server knows no such sink. Returns within
    // about 50 ms.
    virtual int setOutputDevice(const std::string& /*sink*/) { return 1; }
};

// The engine the exchange starts when nothing else has been chosen.
std::unique_ptr<KeyingEngine> makeDefaultEngine();

} // namespace brenoxex
