/*
 * Computes how long a text takes by placing its symbols on a fresh Timeline, without touching the
 * keyer, and words the time left.
 */
#include "practice/KeyingTime.h"

#include "keyer/Timeline.h"
#include "practice/GroupComposer.h"

#include <cmath>
#include <string>

namespace practice {

double keyingSeconds(std::u16string_view text, double wpm, double effectiveWpm) {
    brenoxex::KeyerSettings settings;
    settings.wpm = wpm;
    settings.effectiveWpm = effectiveWpm;
    brenoxex::Timeline timeline;
    for (char16_t unit : text)
        timeline.place(symbolOf(unit), settings);
    return timeline.end();
}

std::u16string keyingSignText(double secondsLeft) {
    // 64.2 s rounds up to 65, which splits into 1 and 5 and reads "1:05"; a negative time counts
    // as 0.
    const auto seconds = static_cast<long long>(std::ceil(std::max(secondsLeft, 0.0)));
    const std::string minutes = std::to_string(seconds / 60);
    const std::string rest = std::to_string(seconds % 60);
    const std::string text =
        "Keying, " + minutes + ":" + (rest.size() < 2 ? "0" : "") + rest + " left";
    return std::u16string(text.begin(), text.end());
}

} // namespace practice
