#pragma once

#include <string>
#include <string_view>

// The About box's text: the author block, whose last line ends in "V" and the version, CR LF,
// then the months of development.
std::u16string aboutText(std::u16string_view version);
