#include "audiofile/TemporaryFile.h"

#include "audiofile/SoundFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace audiofile {
namespace {

namespace fs = std::filesystem;

SoundFileError systemError(const std::string& path, int error) {
    return SoundFileError(path + ": " + std::strerror(error));
}

// `path` with each link at its end replaced by what it points to.
std::string followLinks(const std::string& path) {
    fs::path at = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error)))
            return at.string();
        const fs::path target = fs::read_symlink(at, error);
        if (error)
            throw systemError(path, error.value());
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    throw systemError(path, ELOOP);
}

// Creates a new empty file named `stem` and a random number and `suffix`, with the permissions
// the user's umask gives (not mkstemp's 0600: the finished file keeps them). Returns its
// descriptor.
int createUnique(const std::string& stem, const std::string& suffix, std::string& name,
                 const std::string& path) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(entropy() % 1000000) + suffix;
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return descriptor;
        if (errno != EEXIST)
            throw systemError(path, errno);
    }
    throw SoundFileError(path + ": cannot find a free temporary name");
}

// The hidden name beside `destination` that starts a temporary or a backup of it.
std::string hiddenStem(const std::string& destination) {
    const fs::path at = destination;
    return (at.parent_path() / ("." + at.filename().string() + ".")).string();
}

} // namespace

TemporaryFile::TemporaryFile(std::string path)
    : path_(std::move(path)), destination_(followLinks(path_)) {
    descriptor_ = createUnique(hiddenStem(destination_), ".part", temporary_, path_);
}

TemporaryFile::~TemporaryFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

int TemporaryFile::takeDescriptor() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void keepAll(const std::vector<TemporaryFile*>& files) {
    struct Renamed {
        TemporaryFile* file;
        std::string backup; // what the file replaced, moved aside; empty when nothing
    };
    std::vector<Renamed> renamed;
    auto undo = [&] {
        for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
            const std::string& destination = it->file->destination_;
            if (it->backup.empty())
                ::unlink(destination.c_str());
            else
                std::rename(it->backup.c_str(), destination.c_str());
        }
    };
    for (TemporaryFile* file : files) {
        const std::string& destination = file->destination_;
        struct stat status {};
        std::string backup;
        try {
            if (::lstat(destination.c_str(), &status) == 0) {
                // A folder is never moved aside: the file cannot go there.
                if (S_ISDIR(status.st_mode))
                    throw systemError(file->path_, EISDIR);
                ::close(createUnique(hiddenStem(destination), ".old", backup, file->path_));
                if (std::rename(destination.c_str(), backup.c_str()) != 0) {
                    const int error = errno;
                    ::unlink(backup.c_str());
                    throw systemError(file->path_, error);
                }
            }
            if (std::rename(file->temporary_.c_str(), destination.c_str()) != 0) {
                const int error = errno;
                if (!backup.empty())
                    std::rename(backup.c_str(), destination.c_str());
                throw systemError(file->path_, error);
            }
        } catch (...) {
            undo();
            throw;
        }
        file->temporary_.clear();
        renamed.push_back({file, backup});
    }
    for (const Renamed& done : renamed)
        if (!done.backup.empty())
            ::unlink(done.backup.c_str());
}

} // namespace audiofile
