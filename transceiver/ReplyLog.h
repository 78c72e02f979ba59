#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace transceiver {

// One reply as a line of the log file, in UTF-8: its time stamp (empty when it is the same as
// the line before), a tab, the reply with "\", CR and LF written as "\\", "\r" and "\n" so that
// every reply stays one line.
std::string replyLogLine(std::string_view stamp, std::u16string_view reply);
void appendReplyLogLine(std::string& lines, std::string_view stamp, std::u16string_view reply);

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
