// Bytes from the radio, cut into pieces anywhere, give the same replies as when they arrive
// whole: each ends with ";" and holds no other, and nothing is lost.
#include "charsets/Windows1252.h"
#include "transceiver/TransceiverRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::u16string> split(std::string_view bytes, std::size_t piece, std::u16string& rest) {
    std::vector<std::u16string> replies;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        for (auto& reply :
             transceiver::takeReplies(rest, charsets::decodeWindows1252(bytes.substr(at, piece))))
            replies.push_back(std::move(reply));
    return replies;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::u16string wholeRest, piecesRest;
    const auto whole = split(bytes, bytes.size() + 1, wholeRest);
    const auto pieces = split(bytes, piece, piecesRest);
    if (whole != pieces || wholeRest != piecesRest)
        std::abort();
    std::u16string all;
    for (const auto& reply : whole) {
        if (reply.empty() || reply.back() != u';' || reply.find(u';') != reply.size() - 1)
            std::abort();
        all += reply;
    }
    if (all + wholeRest != charsets::decodeWindows1252(bytes))
        std::abort();
    return 0;
}
