#pragma once

#include <string>
#include <string_view>

namespace charsets {

// Bytes in Windows-1252, the single-byte code page of word lists written on Windows and of
// radios' replies, as UTF-16. The five codes the code page leaves unassigned become the C1
// control of the same number, as Windows itself converts them.
std::u16string decodeWindows1252(std::string_view bytes);

} // namespace charsets
