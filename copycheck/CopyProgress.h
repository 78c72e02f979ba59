#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace copycheck {

// Where a checked send came from: the group fields 1 and 2, or the free text of field 3.
enum class SendSource : int { Field1 = 1, Field2 = 2, Field3 = 3 };

inline constexpr int kReadyScore = 90;
inline constexpr int kReadyChecks = 3;

// A check as the lesson-progress rule sees it; `session` is 0 when no lesson session was set.
struct SessionCheck {
    int session = 0;
    int source = 0;
    int score = 0;
};

// True when the last three checks of the session's characters (sends from fields 1 and 2 while
// that session was set; `checks` oldest first) all scored 90 % or more.
bool readyForNextSession(std::span<const SessionCheck> checks, int session);

// Recent counts of one character: how often it was sent and copied right.
struct CharacterCounts {
    long long sent = 0;
    long long right = 0;
    friend bool operator==(const CharacterCounts&, const CharacterCounts&) = default;
};

inline constexpr double kLightestDrillWeight = 1.0;
inline constexpr double kHeaviestDrillWeight = 4.0;
inline constexpr int kDrillDays = 30;

// The drill weight of a character from its recent error rate: each tenth of its copies that
// went wrong adds one share to its draw, between 1× (never wrong, or not sent lately) and 4×.
double drillWeight(const CharacterCounts& recent);

// One weight per position of `set` (a character listed twice keeps both its places), looked up
// case-insensitively in `recent`, whose keys are lower case.
std::vector<double> drillWeights(std::u16string_view set,
                                 const std::map<char16_t, CharacterCounts>& recent);

// The mean of each score with the up to `window − 1` scores before it: the trend line of the
// accuracy over time.
std::vector<double> movingAverage(std::span<const int> scores, std::size_t window);

struct ChartPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// The points of a line (x ascending) as drawn: up to 4 × `buckets` points are all kept; beyond
// that the x range is cut into `buckets` equal spans and each keeps its first, lowest, highest
// and last point, which draws the same line at any width up to `buckets` pixels without
// stroking every one of a hundred thousand checks.
std::vector<ChartPoint> pointsForDrawing(std::span<const ChartPoint> points, std::size_t buckets);

// What is left of the latest sends' texts (their lengths, oldest first, one per character put
// into the keyer) when the last `unkeyed` characters were never keyed: cut from the end, across
// sends where one has fewer. A send left with nothing has length 0.
std::vector<std::size_t> keyedLengths(std::span<const std::size_t> lengths, std::size_t unkeyed);

// Time stamps from 1970 to the end of year 9999 are drawn; anything beyond (a clock gone wrong,
// a file edited by hand) is left off charts rather than overflowing their arithmetic.
inline constexpr std::int64_t kLatestDrawnTimeMs = 253402300799999;
constexpr bool drawableTime(std::int64_t timeMs) {
    return timeMs >= 0 && timeMs <= kLatestDrawnTimeMs;
}

// The step between labelled check numbers on a chart of `checks` checks: 1, 2 or 5 times a power
// of ten, so that at most about ten numbers are labelled.
std::size_t checkNumberStep(std::size_t checks);

} // namespace copycheck
