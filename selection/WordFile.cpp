/*
 * Loads a whole word list file into memory in chunks, on behalf of a thread that reports progress
 * through shared atomics. Checks come before any allocation: the path is opened, then the open
 * descriptor is inspected for type and size, so the answers concern the very file that is read.
 * Failures leave as exceptions, cancelling as an empty optional, and the descriptor closes itself
 * on each of these ways out.
 */
#include "selection/WordFile.h"

#include "selection/WordList.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selection {

namespace {

// The cancel flag is looked at between reads, so a chunk of 1 MiB bounds how much is read after
// cancelling.
constexpr std::size_t kReadChunk = 1 << 20;

[[noreturn]] void fail(const std::string& verb, const std::string& path, const std::string& why) {
    throw std::runtime_error("Cannot " + verb + " file \"" + path + "\". " + why);
}

// Sole owner of a file descriptor; not copyable, since two owners would close the same number
// twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<std::string> readWordFile(const std::string& path, ReadProgress& progress) {
    // Non-blocking, so that opening a FIFO returns at once and fstat can refuse it.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        fail("open", path, std::strerror(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        fail("open", path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        fail("open", path, "It is not a regular file, so it cannot be a word list.");
    if (status.st_size > kMaxWordListBytes)
        fail("open", path,
             "It is larger than the limit of " + std::to_string(kMaxWordListBytes / (1024 * 1024)) +
                 " MB for word lists.");
    const auto size = static_cast<std::size_t>(status.st_size);
    progress.total = status.st_size;
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        if (progress.cancelled)
            return std::nullopt;
        const ssize_t got =
            ::read(fd.get(), bytes.data() + done, std::min(kReadChunk, size - done));
        // A signal interrupted the call before any byte arrived, so the same range is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("read", path, std::strerror(errno));
        if (got == 0)
            break; // the file shrank meanwhile: what is there is the list
        done += static_cast<std::size_t>(got);
        progress.done = static_cast<std::int64_t>(done);
    }
    // Drops the zero bytes left at the end when the file came up short.
    bytes.resize(done);
    return bytes;
}

} // namespace selection
