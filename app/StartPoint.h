#pragma once

#include <optional>

class QSettings;

// Where a learner who asked for it starts the next run: the lesson session they moved on to and
// the group counts they last used.
struct StartPoint {
    int session = 0; // 1 … 11
    int count1 = 0;
    int count2 = 0;
};

// Nothing when none was asked for, or when what is stored is not a session.
std::optional<StartPoint> readStartPoint(const QSettings& settings);
// Nothing forgets it: the next start is the program's own.
void writeStartPoint(QSettings& settings, const std::optional<StartPoint>& point);
