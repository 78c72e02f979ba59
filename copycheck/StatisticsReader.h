#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace copycheck {

// A character over all checks.
struct CharacterAccuracy {
    char16_t character = 0;
    long long sent = 0;
    long long right = 0;
    std::map<char16_t, long long> copiedAs;
    double accuracy() const { return sent > 0 ? double(right) / double(sent) : 1.0; }
};

struct ScorePoint {
    std::int64_t timeMs = 0;
    int score = 0;
};

// What the statistics window reads. Its calls are virtual, so that the window, built into a
// module of its own, reaches the store without linking it.
class StatisticsReader {
public:
    virtual ~StatisticsReader() = default;

    // Every character ever checked, weakest first.
    virtual std::vector<CharacterAccuracy> characterAccuracy() = 0;
    // One point per check, oldest first.
    virtual std::vector<ScorePoint> scoresOverTime() = 0;
    // Writes every check, one line each, to `file`; on failure returns the reason.
    virtual std::optional<QString> exportCsv(const QString& file) = 0;
};

} // namespace copycheck
