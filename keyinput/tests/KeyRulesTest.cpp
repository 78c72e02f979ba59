/*
 * Checks the key rules against tables of cases, with no serial port or MIDI device. The stateless
 * functions are compared input by input. Debounce and HeldNotes keep state, so each of their cases
 * builds a fresh object and plays its steps in order. Their tables write -1 for a nullopt result,
 * which cannot clash with a real mask, as those run from 0 to 3. Times are passed in as plain
 * numbers, so no test has to wait.
 */
#include "keyinput/KeyRules.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

using namespace keyinput;
using namespace std::chrono_literals;

namespace {

TEST(KeyRules, paddlesSwapOnlyWhenAsked) {
    // Masks 0 and 3 look the same after an exchange; only 1 and 2 can show that it took place.
    const struct {
        int lines;
        bool swap;
        int expected;
    } cases[] = {{0, true, 0}, {1, false, 1}, {1, true, 2}, {2, true, 1}, {3, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(swapped(c.lines, c.swap), c.expected) << c.lines << " swap " << c.swap;
}

TEST(KeyRules, ctsIsTheDitPaddleAndDsrTheDah) {
    // The last two rows set modem bits other than CTS and DSR, which must not leak into the mask.
    const struct {
        unsigned modem;
        int expected;
    } cases[] = {{TIOCM_CTS, kDitLine},
                 {TIOCM_DSR, kDahLine},
                 {TIOCM_CTS | TIOCM_DSR | TIOCM_RTS | TIOCM_DTR, kDitLine | kDahLine},
                 {TIOCM_CAR | TIOCM_RNG | TIOCM_RTS, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(linesFromModem(c.modem), c.expected) << c.modem;
}

struct Reading {
    int atMs;
    int raw;
    bool moved;
    int counts; // the lines that count from then on, -1 for none
};

struct DebounceCase {
    std::string name;
    int holdMs;
    std::vector<Reading> readings;
    int readAgainAtMs; // after the last reading, -1 for none
};

TEST(KeyRules, aChangeCountsOnceItHasHeld) {
    // A reading exactly at the end of the hold counts: with a hold of 5, a press at 0 is still
    // pending at 4 and counts at 5. When the lines go from 1 to 3 at 3 ms, the hold starts over
    // and 3 counts at 8; the 1 is never reported.
    const DebounceCase cases[] = {
        {"without a hold at once", 0, {{0, 1, false, 1}, {1, 0, false, 0}}, -1},
        {"after the hold", 5, {{0, 1, false, -1}, {4, 1, false, -1}, {5, 1, false, 1}}, -1},
        {"waiting, reads again when the hold ends", 5, {{2, 1, false, -1}}, 7},
        {"a bounce back is no change",
         5,
         {{0, 1, false, -1}, {3, 0, false, -1}, {9, 0, false, -1}},
         -1},
        {"a bounce only the counters saw restarts the hold",
         5,
         {{0, 1, false, -1}, {4, 1, true, -1}, {8, 1, false, -1}, {9, 1, false, 1}},
         -1},
        {"another change restarts the hold",
         5,
         {{0, 1, false, -1}, {3, 3, false, -1}, {7, 3, false, -1}, {8, 3, false, 3}},
         -1},
        {"a release holds as a press does",
         5,
         {{0, 1, false, -1}, {5, 1, false, 1}, {10, 0, false, -1}, {15, 0, false, 0}},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Debounce debounce(std::chrono::milliseconds(c.holdMs));
        for (const auto& reading : c.readings) {
            const auto counted =
                debounce.read(reading.raw, reading.moved, std::chrono::milliseconds(reading.atMs));
            EXPECT_EQ(counted.value_or(-1), reading.counts) << "at " << reading.atMs << " ms";
        }
        // Asked once, after the last reading. A press pending since 2 with a hold of 5 gives 7;
        // lines that have settled or bounced back give no time.
        const auto again = debounce.readAgainAt();
        EXPECT_EQ(again ? int(std::chrono::duration_cast<std::chrono::milliseconds>(*again).count())
                        : -1,
                  c.readAgainAtMs);
    }
}

TEST(KeyRules, notesOfKeyAdaptersAreTheirLines) {
    // Note 3 is a small number missing from the table, and -1 must find no entry either.
    const struct {
        int note;
        int line;
    } cases[] = {{0, kDitLine},  {1, kDitLine}, {2, kDahLine}, {20, kDitLine},
                 {21, kDahLine}, {3, 0},        {60, 0},       {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lineOfNote(c.note), c.line) << "note " << c.note;
}

struct NoteStep {
    MidiEvent event;
    int note;
    int velocity;
    int lines; // after the step, -1 when they did not change
};

TEST(KeyRules, heldNotesMakeTheLines) {
    const auto on = MidiEvent::NoteOn;
    const auto off = MidiEvent::NoteOff;
    // In the shared line case, releasing note 0 changes nothing because note 1 still closes bit 0;
    // only the second release gives 0. The note off with velocity 64 shows that velocity matters
    // for a note on alone.
    const struct {
        std::string name;
        std::vector<NoteStep> steps;
    } cases[] = {
        {"paddles 1 and 2", {{on, 1, 100, 1}, {on, 2, 100, 3}, {off, 1, 0, 2}, {off, 2, 64, 0}}},
        {"paddles 20 and 21", {{on, 20, 1, 1}, {on, 21, 1, 3}, {off, 21, 0, 1}, {off, 20, 0, 0}}},
        {"a note on with velocity 0 is a release", {{on, 0, 127, 1}, {on, 0, 0, 0}}},
        {"a straight key and a dit paddle share the line while either is held",
         {{on, 0, 127, 1}, {on, 1, 127, -1}, {off, 0, 0, -1}, {off, 1, 0, 0}}},
        {"other notes change nothing", {{on, 60, 127, -1}, {on, 2, 127, 2}, {off, 60, 0, -1}}},
        {"a release of a key not held changes nothing", {{off, 2, 0, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldNotes held;
        for (const auto& step : c.steps)
            EXPECT_EQ(held.apply(step.event, step.note, step.velocity).value_or(-1), step.lines)
                << "note " << step.note;
    }
}

} // namespace
