/*
 * Stores the start point under three settings keys, written or removed together; the session key
 * alone decides whether one counts as stored.
 */
#include "app/StartPoint.h"

#include "practice/LessonSessions.h"

#include <QSettings>

namespace {

const QString kSession = QStringLiteral("start/session");
const QString kCount1 = QStringLiteral("start/groupsOfField1");
const QString kCount2 = QStringLiteral("start/groupsOfField2");

} // namespace

std::optional<StartPoint> readStartPoint(const QSettings& settings) {
    bool isNumber = false;
    const int session = settings.value(kSession).toInt(&isNumber);
    // A missing or unreadable value fails the number test; 0 and numbers past the last session
    // fail the range.
    if (!isNumber || session < 1 || session > static_cast<int>(practice::kSessionCount))
        return std::nullopt;
    // A count that is missing reads as 0.
    return StartPoint{session, settings.value(kCount1).toInt(), settings.value(kCount2).toInt()};
}

void writeStartPoint(QSettings& settings, const std::optional<StartPoint>& point) {
    if (!point) {
        for (const QString& key : {kSession, kCount1, kCount2})
            settings.remove(key);
        return;
    }
    settings.setValue(kSession, point->session);
    settings.setValue(kCount1, point->count1);
    settings.setValue(kCount2, point->count2);
}
