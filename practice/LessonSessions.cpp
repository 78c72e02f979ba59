#include "practice/LessonSessions.h"

namespace practice {

// The hints of sessions 5 and 9 do not list the same characters as their fields; the hints are
// never shown, and the fields are what the lessons practise.
const std::array<LessonSession, kSessionCount>& lessonSessions() {
    static constexpr std::array<LessonSession, kSessionCount> sessions{{
        {u"Set Session 1", u"elv0", u"asq", u"Neu: elv0\r\nNeu: asq"},
        {u"Set Session 2", u"aelqsv0", u"toc2=", u"Alt: aelqsv0\r\nNeu: toc2="},
        {u"Set Session 3", u"aceloqstv02=", u"d5r", u"Alt: aceloqstv02=\r\nNeu: d5r"},
        {u"Set Session 4", u"acdeloqrstv025=", u"i?", u"Alt: acdeloqrstv025=\r\nNeu: i?"},
        {u"Set Session 5", u"acdeiloqrstv025=?", u"fg", u"Alt: acdeiloqrstv025=?\r\nfg"},
        {u"Set Session 6", u"acdefgiloqrstv025=?", u"4/", u"Alt: acdefgiloqrstv025=?\r\nNeu: 4/"},
        {u"Set Session 7", u"acdefgiloqrstv0245=?/", u"71up.",
         u"Alt: acdefgiloqrstv0245=?/\r\nNeu: 71up."},
        {u"Set Session 8", u"acdefgilopqrstuv012457=?/.", u"hkw93",
         u"Alt: acdefgilopqrstuv012457=?/.\r\nNeu: hkw93"},
        {u"Set Session 9", u"acdefghiklopqrstuvw01234579=?/.", u"bjmx",
         u"Alt: acdefghkilopqrstuvw01234579=?/.\r\nNeu: "},
        {u"Set Session 10", u"abcdefghijklmopqrstuvwx01234579=?/.", u"nyz", u""},
        {u"Set Session 11", u"abcdefghijklmnopqrstuvwxyz01234579=?/.", u"68,-@", u""},
    }};
    return sessions;
}

} // namespace practice
