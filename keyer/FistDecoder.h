#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace brenoxex {

// One element of the learner's keying as the decoder read it.
enum class ElementKind {
    Dit = 1,
    Dah = 2,
    ElementSpace = 3,   // between the marks of one character
    CharacterSpace = 4, // between characters
    WordSpace = 5,      // between words
};

struct KeyedElement {
    ElementKind kind;
    std::uint64_t samples = 0; // its length
    friend bool operator==(const KeyedElement&, const KeyedElement&) = default;
};

// Reads characters from the sounded key's edges (a straight key, or the paddle keyer's output).
// Adapts to the learner's speed and forgives uneven keying: a clear fist at 5–40 WPM with every
// element and space off by up to ±20 % reads without a wrong character, and two dits with an
// element space between them read as I, not E E. Toolkit-free and not thread-safe.
class FistDecoder {
public:
    FistDecoder(int sampleRate, double startWpm = 20);

    // The key went down or up at `at` (samples, never going back).
    void keyDown(std::uint64_t at);
    void keyUp(std::uint64_t at);
    // No edge has come up to `now`: a character (and then a word space) is complete once the
    // silence is long enough to tell.
    void silenceUntil(std::uint64_t now);
    // The keyer knows the unit exactly (paddle modes): start from it instead of guessing. After a
    // pause of 15 units the decoder finds the speed again, as a learner may go on at another
    // one, unless the unit was told during that pause (as a paddle keyer tells it with each
    // block it renders).
    void setUnit(double samples);

    // The next decoded character, in order: the keyer's symbol code (capital ASCII letters,
    // digits and signs as the transmit buffer takes them), 32 after a word space, 0 for a pattern
    // that is no character; nullopt when none is ready.
    std::optional<int> takeCharacter();
    // The next element read, in order (marks and the spaces between them); nullopt when none.
    std::optional<KeyedElement> takeElement();
    // The current estimate of one unit, in samples.
    double unitSamples() const;

private:
    // One mark or space as keyed, before the decoder knows the learner's speed.
    struct Interval {
        bool mark;
        std::uint64_t samples;
    };
    void bufferOrRead(Interval interval);
    void trySettle();
    double guessUnit() const;
    double unreadMark() const;
    void settle(double unit);
    void readMark(std::uint64_t samples);
    void readSpace(std::uint64_t samples);
    void readSilence(std::uint64_t samples);
    void learn(double unitSample);
    void finishCharacter();
    void finishWord();

    int sampleRate_;
    double unit_;
    bool settled_ = false;         // the unit is known; until then intervals wait in `unread_`
    bool toldInSilence_ = false;   // setUnit since the last mark: a pause keeps the unit
    std::vector<Interval> unread_; // keyed before the speed was known, in order
    bool keyDown_ = false;
    bool anyMark_ = false; // a space needs a mark before it
    std::uint64_t lastEdge_ = 0;
    std::string pattern_;        // the character being keyed, as dots and dashes
    bool characterDone_ = false; // the silence since the last mark ended a character
    bool wordDone_ = false;      // ... and a word
    bool wordOpen_ = false;      // a character came since the last word space
    std::deque<int> characters_;
    std::deque<KeyedElement> elements_;
};

} // namespace brenoxex
