#include "selection/WordListLoad.h"

#include "selection/WordList.h"

#include <QStringView>

#include <string_view>
#include <vector>

namespace selection {
namespace {

// Store lines per block of the store control. The control keeps about 130 bytes of bookkeeping
// per block, twenty times a short word, so a block holds many lines parted by U+2028, which the
// control shows as a line break like any other and the store reads as one.
constexpr int kLinesPerBlock = 256;
// Keeps the layout of the one block in view cheap when the lines are long.
constexpr qsizetype kCharactersPerBlock = 16384;
// Bytes of the file decoded at a time on the reading thread, and the decoded pieces that may wait
// for the window: the decoded text is never held whole beside the store's own copy.
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::size_t kWaitingPieces = 2;

// The store text of one piece of lines: blocks parted by LF, the lines inside a block by U+2028.
QString storePiece(const std::vector<std::u16string_view>& lines) {
    qsizetype size = 0;
    for (std::u16string_view line : lines)
        size += static_cast<qsizetype>(line.size()) + 1;
    QString piece;
    piece.reserve(size);
    int linesInBlock = 0;
    qsizetype blockStart = 0;
    for (std::u16string_view line : lines) {
        if (linesInBlock == kLinesPerBlock || piece.size() - blockStart >= kCharactersPerBlock) {
            piece.append(u'\n');
            blockStart = piece.size();
            linesInBlock = 0;
        } else if (linesInBlock > 0) {
            piece.append(QChar(QChar::LineSeparator));
        }
        piece.append(QStringView(line.data(), static_cast<qsizetype>(line.size())));
        ++linesInBlock;
    }
    return piece;
}

} // namespace

void WordListLoad::read(const std::string& path, const std::function<void()>& pieceWaiting) {
    const std::optional<std::string> bytes = readWordFile(path, progress_);
    if (!bytes)
        return;
    forEachStorePiece(*bytes, kPieceBytes, [&](const auto& lines, std::size_t taken) {
        decoded_ = static_cast<std::int64_t>(taken);
        if (!queue(storePiece(lines)))
            return false;
        pieceWaiting();
        return true;
    });
    std::lock_guard lock(mutex_);
    complete_ = !progress_.cancelled;
}

void WordListLoad::cancel() {
    std::lock_guard lock(mutex_);
    progress_.cancelled = true;
    roomLeft_.notify_one();
}

std::optional<QString> WordListLoad::take() {
    std::lock_guard lock(mutex_);
    if (pieces_.empty())
        return std::nullopt;
    std::optional<QString> piece(std::move(pieces_.front()));
    pieces_.pop_front();
    roomLeft_.notify_one();
    return piece;
}

bool WordListLoad::complete() {
    std::lock_guard lock(mutex_);
    return complete_ && !progress_.cancelled;
}

double WordListLoad::share() const {
    const std::int64_t total = progress_.total;
    return total > 0
               ? 0.5 * static_cast<double>(progress_.done + decoded_) / static_cast<double>(total)
               : 0.0;
}

bool WordListLoad::queue(QString piece) {
    std::unique_lock lock(mutex_);
    roomLeft_.wait(lock, [this] { return pieces_.size() < kWaitingPieces || progress_.cancelled; });
    if (progress_.cancelled)
        return false;
    pieces_.push_back(std::move(piece));
    return true;
}

} // namespace selection
