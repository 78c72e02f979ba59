#pragma once

#include <optional>
#include <string>

namespace widgets {

// Whether a settings file may be opened at `path`, free of the toolkit. It may when nothing is
// there yet (it will be created), when it is a regular file, or when it is a link whose target is
// a regular file (the file is then read and written through the link). Anything else is refused,
// and the answer says what is there, to follow the path in a message: "is a FIFO", "is a device",
// "is a socket", "is a folder", "is a link to /dev/zero, which is a device", "is a link to x.conf,
// which does not exist". A FIFO would hold the program in open() until some writer came, and a
// write to a device or through a link to one would replace the device node with a file.
std::optional<std::string> settingsFileProblem(const std::string& path);

} // namespace widgets
