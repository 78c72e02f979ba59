#pragma once

#include <array>
#include <string_view>

namespace practice {

// One lesson: the characters already learnt go to field 1, the new ones to field 2.
struct LessonSession {
    std::u16string_view caption;
    std::u16string_view learnt;
    std::u16string_view added;
    std::u16string_view hint; // kept with the menu item, never shown
};

inline constexpr std::size_t kSessionCount = 11;
inline constexpr std::size_t kStartSession = 11; // applied when the main window first shows

const std::array<LessonSession, kSessionCount>& lessonSessions();

} // namespace practice
