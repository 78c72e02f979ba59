/*
 * Turns check results into a lesson decision, drill weights and chart data, and works out how much
 * of the latest sends was keyed. The functions keep no state between calls, so their order doesn't
 * matter. Weights for a whole set come from the rule for a single character. Checks must arrive
 * oldest first and chart points with x ascending; neither order is verified here.
 */
#include "copycheck/CopyProgress.h"

#include "copycheck/CopyAlignment.h"

#include <algorithm>
#include <string>

namespace copycheck {

namespace {

bool countsForSession(const SessionCheck& check, int session) {
    return check.session == session && (check.source == static_cast<int>(SendSource::Field1) ||
                                        check.source == static_cast<int>(SendSource::Field2));
}

} // namespace

bool readyForNextSession(std::span<const SessionCheck> checks, int session) {
    if (session <= 0)
        return false;
    int seen = 0;
    // Walks from the newest check back, so a low score older than the three newest matching checks
    // no longer counts. Checks of other sessions or of field 3 neither help nor break the run.
    for (auto check = checks.rbegin(); check != checks.rend() && seen < kReadyChecks; ++check) {
        if (!countsForSession(*check, session))
            continue;
        if (check->score < kReadyScore)
            return false;
        ++seen;
    }
    return seen == kReadyChecks;
}

double drillWeight(const CharacterCounts& recent) {
    if (recent.sent <= 0)
        return kLightestDrillWeight;
    const double errorRate =
        static_cast<double>(recent.sent - recent.right) / static_cast<double>(recent.sent);
    // With 10 sent and 8 right the error rate is 0.2 and the weight 3; from 0.3 upwards it stays
    // at 4.
    return std::clamp(1.0 + 10.0 * errorRate, kLightestDrillWeight, kHeaviestDrillWeight);
}

std::vector<double> drillWeights(std::u16string_view set,
                                 const std::map<char16_t, CharacterCounts>& recent) {
    std::vector<double> weights;
    weights.reserve(set.size());
    for (char16_t unit : set) {
        const std::u16string key = normalizeCopyText(std::u16string_view(&unit, 1));
        // A unit that normalizes to nothing still gets a weight, keeping the result aligned with
        // the positions of `set`.
        const auto found = key.empty() ? recent.end() : recent.find(key.front());
        weights.push_back(found == recent.end() ? kLightestDrillWeight
                                                : drillWeight(found->second));
    }
    return weights;
}

std::vector<double> movingAverage(std::span<const int> scores, std::size_t window) {
    std::vector<double> averages;
    averages.reserve(scores.size());
    long long sum = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        sum += scores[i];
        // Dropping the score that leaves the window keeps the work per score constant. A window of
        // 0 averages everything so far.
        if (window > 0 && i >= window)
            sum -= scores[i - window];
        const std::size_t count = window > 0 ? std::min(i + 1, window) : i + 1;
        averages.push_back(static_cast<double>(sum) / static_cast<double>(count));
    }
    return averages;
}

std::vector<std::size_t> keyedLengths(std::span<const std::size_t> lengths, std::size_t unkeyed) {
    std::vector<std::size_t> keyed(lengths.begin(), lengths.end());
    // Lengths 5 and 3 with 4 unkeyed become 4 and 0; an excess beyond all the lengths is ignored.
    for (auto length = keyed.rbegin(); length != keyed.rend() && unkeyed > 0; ++length) {
        const std::size_t cut = std::min(*length, unkeyed);
        *length -= cut;
        unkeyed -= cut;
    }
    return keyed;
}

std::size_t checkNumberStep(std::size_t checks) {
    constexpr std::size_t kLabels = 10;
    // Steps are tried in ascending order, so the smallest that fits wins: 35 checks exceed 10 and
    // 20 but not 50, giving 5.
    for (std::size_t power = 1;; power *= 10)
        for (std::size_t factor : {1, 2, 5})
            if (checks <= kLabels * factor * power)
                return factor * power;
}

std::vector<ChartPoint> pointsForDrawing(std::span<const ChartPoint> points, std::size_t buckets) {
    if (buckets == 0 || points.size() <= 4 * buckets)
        return {points.begin(), points.end()};
    const double first = points.front().x;
    const double span = (points.back().x - first) / static_cast<double>(buckets);
    const auto bucketOf = [&](double x) {
        // The last point would land in bucket `buckets`, hence the cap. When all x are equal,
        // everything shares bucket 0.
        return span > 0 ? std::min(buckets - 1, static_cast<std::size_t>((x - first) / span)) : 0;
    };
    std::vector<ChartPoint> drawn;
    for (std::size_t start = 0; start < points.size();) {
        const std::size_t bucket = bucketOf(points[start].x);
        std::size_t end = start;
        std::size_t lowest = start;
        std::size_t highest = start;
        for (; end < points.size() && bucketOf(points[end].x) == bucket; ++end) {
            if (points[end].y < points[lowest].y)
                lowest = end;
            if (points[end].y > points[highest].y)
                highest = end;
        }
        // Sorting the indexes restores x order, and removing repeats keeps a point with several
        // roles from being drawn twice.
        std::vector<std::size_t> kept{start, lowest, highest, end - 1};
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        for (std::size_t index : kept)
            drawn.push_back(points[index]);
        start = end;
    }
    return drawn;
}

} // namespace copycheck
