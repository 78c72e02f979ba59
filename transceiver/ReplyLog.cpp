/*
 * Writes replies and notes as escaped UTF-8 lines to a file that is opened at the first write and
 * rotated by size. A batch of replies is gathered in one string, which is flushed at its end or
 * when the limit is reached. The open file and its counted size belong together: opening reads the
 * size from disk, flushing adds to it, and rotating closes the file and resets it. The next flush
 * with something to write then opens a fresh file.
 */
#include "transceiver/ReplyLog.h"

#include <system_error>

namespace transceiver {

namespace {

void appendUtf8(std::string& out, char16_t unit) {
    // Replies are decoded from single bytes: every unit is a whole character of the BMP.
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        // Two bytes, the upper bits first: 0xE4 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4.
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

void appendWrittenOut(std::string& out, std::u16string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    for (char16_t unit : text) {
        switch (unit) {
        case u'\\':
            out += "\\\\";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\n':
            out += "\\n";
            break;
        default:
            // C0, DEL and C1: replies are single bytes, so two digits name each.
            if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
                out += "\\x";
                // The test above keeps the unit at 0x9F or below, so the shift gives at most 9 and
                // stays inside the digits.
                out.push_back(kHexDigits[unit >> 4]);
                out.push_back(kHexDigits[unit & 0xF]);
            } else {
                appendUtf8(out, unit);
            }
        }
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
    appendWrittenOut(line, reply);
    line.push_back('\n');
}

std::string noteLogLine(std::string_view stamp, std::u16string_view note) {
    std::string line(stamp);
    line += "\t\t";
    appendWrittenOut(line, note);
    line.push_back('\n');
    return line;
}

std::filesystem::path rotatedLogPath(const std::filesystem::path& path, int n) {
    std::filesystem::path rotated = path;
    // Appends to the file name itself; "/=" would make the number an entry in a directory.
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
    // An existing file is appended to, so what it already holds counts towards the limit.
    size_ = error ? 0 : size;
    return true;
}

// Needs an open file, as fclose takes no null pointer.
void ReplyLog::rotate() {
    std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    std::error_code ignored;
    std::filesystem::remove(rotatedLogPath(path_, kKeptFiles), ignored);
    // From the oldest down, so that each target is already free: 4 becomes 5, then 3 becomes 4,
    // down to 1 becoming 2. Upwards, each rename would replace the next file. Gaps in the row only
    // give ignored errors.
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
        // Tested after the line is added: the reply that reaches the limit still goes whole into
        // the old file.
        if (size_ + lines.size() >= kRotateBytes) {
            flush(lines);
            if (file_)
                rotate();
            // Each file opens with a time of its own.
            lineStamp = stamp;
        }
    }
    // Empty when the last reply caused a rotation; no new file is created then.
    flush(lines);
}

// Adds to the size but never rotates; a later write() does that after its first reply.
void ReplyLog::writeNote(std::string_view stamp, std::u16string_view note) {
    std::string line = noteLogLine(stamp, note);
    flush(line);
}

void ReplyLog::flush(std::string& lines) {
    if (!lines.empty() && openFile()) {
        std::fwrite(lines.data(), 1, lines.size(), file_);
        std::fflush(file_);
        size_ += lines.size();
    }
    // Emptied even when the file could not be opened: those lines are dropped, not kept for a
    // retry.
    lines.clear();
}

} // namespace transceiver
