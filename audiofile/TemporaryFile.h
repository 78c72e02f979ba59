#pragma once

#include <string>
#include <vector>

// A file written under a temporary name beside where it goes, so that a failed or cancelled
// write leaves nothing behind and an old file stays whole until the new one is complete.
namespace audiofile {

class TemporaryFile {
public:
    // Creates the temporary file beside `path`, or beside what `path` links to (the file goes
    // there: a link stays a link). Errors name `path`.
    explicit TemporaryFile(std::string path);
    ~TemporaryFile(); // removes the temporary file unless it was kept
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The open descriptor, once: whoever takes it closes it.
    int takeDescriptor();
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }

private:
    friend void keepAll(const std::vector<TemporaryFile*>& files);

    std::string path_;        // as given: what messages name
    std::string destination_; // where the file goes, links followed
    std::string temporary_;
    int descriptor_ = -1;
};

// Gives every file its name, all or none: when one cannot take its place, the files already
// renamed go again and whatever they replaced comes back. Throws SoundFileError naming the file.
void keepAll(const std::vector<TemporaryFile*>& files);

} // namespace audiofile
