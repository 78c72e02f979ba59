#pragma once

#include "audiofile/SoundFile.h"
#include "keyer/Conditions.h"
#include "keyer/Renderer.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The keyed text with its band conditions, a block at a time, cut where the parts of a split
// file end.
namespace audiofile {

struct Block {
    std::vector<float> samples;
    bool endsPart = false; // the last block of a part of a split file
    double share = 0;      // how much of the text has been pulled
};

class BlockRenderer {
public:
    BlockRenderer(SymbolSource& source, const SoundOptions& options);

    // The next block, or nothing at the end of the text. Throws what the source throws.
    std::optional<Block> next();

private:
    void pullAhead();

    SymbolSource& source_;
    const brenoxex::KeyerSettings keyer_;
    brenoxex::MorseRenderer renderer_;
    brenoxex::Conditions conditions_;
    const std::uint64_t ahead_;       // how far the timeline runs ahead of the sound
    const std::uint64_t partSamples_; // 0: not split
    std::uint64_t nextCutFrom_;
    std::deque<std::uint64_t> cuts_; // where parts end, in samples of the text
    bool allPulled_ = false;
};

} // namespace audiofile
