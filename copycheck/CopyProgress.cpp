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
    return std::clamp(1.0 + 10.0 * errorRate, kLightestDrillWeight, kHeaviestDrillWeight);
}

std::vector<double> drillWeights(std::u16string_view set,
                                 const std::map<char16_t, CharacterCounts>& recent) {
    std::vector<double> weights;
    weights.reserve(set.size());
    for (char16_t unit : set) {
        const std::u16string key = normalizeCopyText(std::u16string_view(&unit, 1));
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
        if (window > 0 && i >= window)
            sum -= scores[i - window];
        const std::size_t count = window > 0 ? std::min(i + 1, window) : i + 1;
        averages.push_back(static_cast<double>(sum) / static_cast<double>(count));
    }
    return averages;
}

} // namespace copycheck
