// Which symbol sounds when, driven sample by sample as the silent clock drives it: at each sample,
// take what is due, report what has been heard, render the sample. At 1000 samples a second a
// sample is a millisecond: at 12 WPM a unit is 100 samples, and a 5 ms edge starts each keying 3
// samples late (half an edge before the first boundary).
#include "keyer/SymbolScheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using brenoxex::KeyerSettings;
using brenoxex::SymbolScheduler;

constexpr int kRate = 1000;

struct Event {
    char symbol;
    std::uint64_t at;
    friend bool operator==(const Event&, const Event&) = default;
};

void PrintTo(const Event& event, std::ostream* out) {
    *out << "'" << (event.symbol == '\r' ? std::string("\\r") : std::string(1, event.symbol))
         << "' at " << event.at;
}

// A transmit buffer and a receive buffer, with the time of each take and report.
class Feed final : public brenoxex::KeyingFeed {
public:
    explicit Feed(const std::uint64_t& clock, KeyerSettings settings)
        : clock_(clock), settings_(settings) {}

    void put(const std::string& text) { waiting_ += text; }
    int nextSymbolToKey() override {
        if (waiting_.empty())
            return -1;
        const char symbol = waiting_.front();
        waiting_.erase(0, 1);
        taken.push_back({symbol, clock_});
        return static_cast<unsigned char>(symbol);
    }
    void symbolKeyed(std::uint8_t symbol) override {
        reported.push_back({static_cast<char>(symbol), clock_});
    }
    KeyerSettings keyerSettings() const override { return settings_; }
    bool discardWaiting() override {
        const bool any = !waiting_.empty();
        waiting_.clear();
        return any;
    }

    std::vector<Event> taken;
    std::vector<Event> reported;

private:
    const std::uint64_t& clock_;
    KeyerSettings settings_;
    std::string waiting_;
};

KeyerSettings at(double wpm, double effectiveWpm) {
    KeyerSettings settings;
    settings.wpm = wpm;
    settings.effectiveWpm = effectiveWpm;
    settings.riseMs = 5;
    return settings;
}

// The silent clock: one sample at a time, with puts at their samples.
struct Clocked {
    explicit Clocked(KeyerSettings settings) : feed(clock, settings), scheduler(kRate, feed) {}

    void runTo(std::uint64_t end, const std::map<std::uint64_t, std::string>& puts = {}) {
        float sample = 0;
        for (; clock < end; ++clock) {
            if (const auto put = puts.find(clock); put != puts.end())
                feed.put(put->second);
            scheduler.takeDue();
            scheduler.reportHeard(clock);
            scheduler.render(std::span(&sample, 1));
        }
    }

    // Runs on until the keyer is no longer keying; returns that sample.
    std::uint64_t runWhileKeying() {
        float sample = 0;
        for (;; ++clock) {
            scheduler.takeDue();
            scheduler.reportHeard(clock);
            if (!scheduler.keying())
                return clock;
            scheduler.render(std::span(&sample, 1));
        }
    }

    std::uint64_t clock = 0;
    Feed feed;
    SymbolScheduler scheduler;
};

struct Case {
    const char* what;
    KeyerSettings settings;
    std::map<std::uint64_t, std::string> puts;
    std::vector<Event> taken;
    std::vector<Event> reported;
};

TEST(SymbolScheduler, TakesEachSymbolAtItsFirstSampleAndReportsItWhenHeardToItsEnd) {
    const Case cases[] = {
        // The dot sounds from 3 to 103 between its half-amplitude points; its falling edge ends
        // with sample 105.
        {"a dot", at(12, 12), {{0, "e"}}, {{'e', 0}}, {{'e', 106}}},
        // The next character is taken half an edge before its boundary, 3 units after the dot.
        {"two characters",
         at(12, 12),
         {{0, "et"}},
         {{'e', 0}, {'t', 400}},
         {{'e', 106}, {'t', 706}}},
        // A space is heard when its silence begins, and stretches the gap to seven units.
        {"a word space",
         at(12, 12),
         {{0, "e t"}},
         {{'e', 0}, {' ', 400}, {'t', 800}},
         {{'e', 106}, {' ', 403}, {'t', 1106}}},
        // A line break takes no time and is reported in its place; an unknown code is skipped.
        {"a line break",
         at(12, 12),
         {{0, "e\rt"}},
         {{'e', 0}, {'\r', 400}, {'t', 400}},
         {{'e', 106}, {'\r', 400}, {'t', 706}}},
        {"an unknown code",
         at(12, 12),
         {{0, "e#t"}},
         {{'e', 0}, {'#', 400}, {'t', 400}},
         {{'e', 106}, {'t', 706}}},
        // Farnsworth at 6 WPM: the character gap is 3·6.9/19 s, 1089.47 samples.
        {"Farnsworth spacing",
         at(12, 6),
         {{0, "ee"}},
         {{'e', 0}, {'e', 1189}},
         {{'e', 106}, {'e', 1295}}},
        // Put after the keyer ran dry: a new keying starts at once, its edge 3 samples on.
        {"a put into an idle keyer",
         at(12, 12),
         {{0, "e"}, {1000, "t"}},
         {{'e', 0}, {'t', 1000}},
         {{'e', 106}, {'t', 1306}}},
        // Put while the character gap runs: the next character follows on the timeline.
        {"a put in the gap",
         at(12, 12),
         {{0, "e"}, {200, "t"}},
         {{'e', 0}, {'t', 400}},
         {{'e', 106}, {'t', 706}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clocked clocked(c.settings);
        clocked.runTo(3000, c.puts);
        EXPECT_EQ(clocked.feed.taken, c.taken);
        EXPECT_EQ(clocked.feed.reported, c.reported);
        EXPECT_FALSE(clocked.scheduler.keying());
    }
}

struct StopCase {
    const char* what;
    std::string text;
    std::uint64_t stopAt;
    bool anything; // what stop() returns
    std::vector<Event> reported;
    std::uint64_t quietFrom; // the first sample heard with the keyer no longer keying
};

TEST(SymbolScheduler, StopEndsTheSoundingSymbolAtItsNextBoundary) {
    const StopCase cases[] = {
        // The dot falling is the character's own end: it is reported, nothing after it keyed.
        {"in a character's last mark", "eee", 50, true, {{'e', 106}}, 106},
        {"in a dash that ends its character", "te", 50, true, {{'t', 306}}, 306},
        // The dash after the dot is dropped: the letter was never keyed whole.
        {"in a character's first mark", "ae", 50, true, {}, 106},
        {"in the gap, with more waiting", "eee", 200, true, {{'e', 106}}, 200},
        {"when idle", "e", 500, false, {{'e', 106}}, 500},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        Clocked clocked(at(12, 12));
        clocked.runTo(c.stopAt, {{0, c.text}});
        EXPECT_EQ(clocked.scheduler.stop(), c.anything);
        EXPECT_EQ(clocked.runWhileKeying(), c.quietFrom);
        clocked.runTo(3000);
        EXPECT_EQ(clocked.feed.reported, c.reported);
        EXPECT_EQ(clocked.feed.taken.size(), 1u) << "nothing waiting is keyed after a stop";
    }
}

// A stream replaces the silence it queued: the samples taken back are rendered again, so that a
// put into the idle keyer sounds from there instead of after the queue.
TEST(SymbolScheduler, RewindsOnlySilence) {
    Clocked clocked(at(12, 12));
    clocked.runTo(600, {{0, "e"}});
    EXPECT_FALSE(clocked.scheduler.rewindTo(100)) << "the dot still sounds at sample 105";
    EXPECT_FALSE(clocked.scheduler.rewindTo(700)) << "not ahead of what was rendered";
    EXPECT_EQ(clocked.scheduler.rendered(), 600u);
    EXPECT_TRUE(clocked.scheduler.rewindTo(450));
    EXPECT_EQ(clocked.scheduler.rendered(), 450u);
    clocked.clock = 450;
    clocked.runTo(2000, {{450, "t"}});
    EXPECT_EQ(clocked.feed.taken, (std::vector<Event>{{'e', 0}, {'t', 450}}));
    EXPECT_EQ(clocked.feed.reported, (std::vector<Event>{{'e', 106}, {'t', 756}}));
}

// Replacing queued band noise, a stream holds the first edge back while the noise cross-fades.
TEST(SymbolScheduler, TakesNothingWhileHeld) {
    Clocked clocked(at(12, 12));
    clocked.scheduler.holdUntil(240);
    clocked.runTo(2000, {{0, "e"}});
    EXPECT_EQ(clocked.feed.taken, (std::vector<Event>{{'e', 240}}));
    EXPECT_EQ(clocked.feed.reported, (std::vector<Event>{{'e', 346}}));
}

} // namespace
