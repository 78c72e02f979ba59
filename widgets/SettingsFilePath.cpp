#include "widgets/SettingsFilePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace widgets {
namespace {

// What a file of this type is, for a message; empty for a regular file.
std::string kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "no regular file";
}

std::string linkTarget(const std::string& path) {
    std::array<char, 4096> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : path;
}

} // namespace

std::optional<std::string> settingsFileProblem(const std::string& path) {
    struct stat here {};
    if (lstat(path.c_str(), &here) != 0)
        return std::nullopt; // nothing there yet (or out of reach: opening it will say so)
    if (!S_ISLNK(here.st_mode)) {
        const std::string kind = kindOf(here.st_mode);
        return kind.empty() ? std::nullopt : std::optional("is " + kind);
    }
    struct stat target {};
    if (stat(path.c_str(), &target) != 0)
        return "is a link to " + linkTarget(path) + ", which does not exist";
    const std::string kind = kindOf(target.st_mode);
    if (kind.empty())
        return std::nullopt;
    return "is a link to " + linkTarget(path) + ", which is " + kind;
}

} // namespace widgets
