#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace transceiver {

// One reply as a line of the log file, in UTF-8: its time stamp (empty when it is the same as
// the line before), a tab, the reply with "\", tab, CR and LF written as "\\", "\t", "\r" and
// "\n" and every other control character as "\x" and two hex digits, so that every reply stays
// one line of two columns.
std::string replyLogLine(std::string_view stamp, std::u16string_view reply);
void appendReplyLogLine(std::string& lines, std::string_view stamp, std::u16string_view reply);

// A line of the program's own among the replies (a command it sent at the program's end): its
// time stamp, two tabs and the note written out as a reply is. The empty reply column tells it
// from a reply, which is never empty.
std::string noteLogLine(std::string_view stamp, std::u16string_view note);

// The n-th older file beside `path` ("transceiver.log.1" is the newest of them).
std::filesystem::path rotatedLogPath(const std::filesystem::path& path, int n);

// Every reply from the radio, with its time, in a file that is rotated at a size limit: the
// window shows only the latest lines, the file keeps them all. Failures to write are silent: a
// full disk must not stop the radio's control.
class ReplyLog {
public:
    static constexpr std::uintmax_t kRotateBytes = 10 * 1024 * 1024;
    static constexpr int kKeptFiles = 5;

    explicit ReplyLog(std::filesystem::path path);
    ~ReplyLog();
    ReplyLog(const ReplyLog&) = delete;
    ReplyLog& operator=(const ReplyLog&) = delete;

    // Appends the replies that arrived at `stamp`, each on its line, and flushes them.
    void write(std::string_view stamp, const std::vector<std::u16string>& replies);
    // Appends a note of the program's own (see noteLogLine) and flushes it.
    void writeNote(std::string_view stamp, std::u16string_view note);
    const std::filesystem::path& path() const { return path_; }

private:
    bool openFile();
    void rotate();
    // Writes `lines` out and empties it.
    void flush(std::string& lines);

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;
};

} // namespace transceiver
