/*
 * Builds the About box's text around the version passed in, with CR LF breaks that callers turn
 * into LF.
 */
#include "app/AboutText.h"

std::u16string aboutText(std::u16string_view version) {
    std::u16string text = u"Marlek Control, written by the Marlek Control developers\r\n"
                          u"        Morse practice companion\r\n"
                          u"        V";
    text += version;
    text += u"\r\n    December 2026 - December 2026";
    return text;
}
