#include "transceiver/ReplyLog.h"

#include <system_error>

namespace transceiver {

namespace {

void appendUtf8(std::string& out, char16_t unit) {
    // Replies are decoded from single bytes: every unit is a whole character of the BMP.
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

} // namespace

std::string replyLogLine(std::string_view stamp, std::u16string_view reply) {
    std::string line;
    appendReplyLogLine(line, stamp, reply);
    return line;
}

void appendReplyLogLine(std::string& line, std::string_view stamp, std::u16string_view reply) {
    line.append(stamp);
    line.push_back('\t');
    for (char16_t unit : reply) {
        switch (unit) {
        case u'\\':
            line += "\\\\";
            break;
        case u'\r':
            line += "\\r";
            break;
        case u'\n':
            line += "\\n";
            break;
        default:
            appendUtf8(line, unit);
        }
    }
    line.push_back('\n');
}

std::filesystem::path rotatedLogPath(const std::filesystem::path& path, int n) {
    std::filesystem::path rotated = path;
    rotated += '.';
    rotated += std::to_string(n);
    return rotated;
}

ReplyLog::ReplyLog(std::filesystem::path path) : path_(std::move(path)) {}

ReplyLog::~ReplyLog() {
    if (file_)
        std::fclose(file_);
}

bool ReplyLog::openFile() {
    if (file_)
        return true;
    std::error_code ignored;
    std::filesystem::create_directories(path_.parent_path(), ignored);
    file_ = std::fopen(path_.c_str(), "ae");
    if (!file_)
        return false;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    size_ = error ? 0 : size;
    return true;
}

void ReplyLog::rotate() {
    std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    std::error_code ignored;
    std::filesystem::remove(rotatedLogPath(path_, kKeptFiles), ignored);
    for (int n = kKeptFiles - 1; n >= 1; --n)
        std::filesystem::rename(rotatedLogPath(path_, n), rotatedLogPath(path_, n + 1), ignored);
    std::filesystem::rename(path_, rotatedLogPath(path_, 1), ignored);
}

void ReplyLog::write(std::string_view stamp, const std::vector<std::u16string>& replies) {
    // One write for all replies up to the next rotation.
    if (!openFile())
        return;
    std::string lines;
    std::string_view lineStamp = stamp;
    for (const std::u16string& reply : replies) {
        appendReplyLogLine(lines, lineStamp, reply);
        lineStamp = {};
        if (size_ + lines.size() >= kRotateBytes) {
            flush(lines);
            if (file_)
                rotate();
            // Each file opens with a time of its own.
            lineStamp = stamp;
        }
    }
    flush(lines);
}

void ReplyLog::flush(std::string& lines) {
    if (!lines.empty() && openFile()) {
        std::fwrite(lines.data(), 1, lines.size(), file_);
        std::fflush(file_);
        size_ += lines.size();
    }
    lines.clear();
}

} // namespace transceiver
