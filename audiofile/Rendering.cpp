#include "audiofile/Rendering.h"

#include <algorithm>
#include <cmath>

namespace audiofile {
namespace {
constexpr std::size_t kBlockSamples = 8192;
} // namespace

BlockRenderer::BlockRenderer(SymbolSource& source, const SoundOptions& options)
    : source_(source), keyer_(options.keyer), renderer_(options.sampleRate),
      conditions_(options.sampleRate, options.seed),
      // Symbols go onto the timeline a second ahead of the sound, so each follows on in time.
      ahead_(kBlockSamples + static_cast<std::uint64_t>(options.sampleRate)),
      partSamples_(
          static_cast<std::uint64_t>(std::llround(options.splitMinutes * 60 * options.sampleRate))),
      nextCutFrom_(partSamples_) {}

// Puts symbols onto the timeline until it runs `ahead_` past the sound rendered, or the text
// ends. A part ends in the middle of the first word gap past its length.
void BlockRenderer::pullAhead() {
    while (!allPulled_ && renderer_.endSample() < renderer_.renderedSamples() + ahead_) {
        const std::optional<std::uint8_t> symbol = source_.next();
        if (!symbol) {
            allPulled_ = true;
            return;
        }
        if (!renderer_.append(*symbol, keyer_) || *symbol != ' ' || partSamples_ == 0)
            continue;
        const brenoxex::MorseRenderer::SymbolSamples gap = renderer_.lastAppended();
        const std::uint64_t cut =
            std::max((gap.first + gap.end) / 2, renderer_.renderedSamples() + 1);
        if (cut >= nextCutFrom_) {
            cuts_.push_back(cut);
            nextCutFrom_ = cut + partSamples_;
        }
    }
}

std::optional<Block> BlockRenderer::next() {
    pullAhead();
    const std::uint64_t at = renderer_.renderedSamples();
    const std::uint64_t end = allPulled_ ? renderer_.endSample() : UINT64_MAX;
    if (at >= end)
        return std::nullopt;
    std::uint64_t count = std::min<std::uint64_t>(kBlockSamples, end - at);
    if (!cuts_.empty())
        count = std::min(count, cuts_.front() - at);
    Block block;
    block.samples.resize(count);
    renderer_.render(block.samples);
    conditions_.process(block.samples, keyer_);
    block.share = source_.share();
    if (!cuts_.empty() && at + count == cuts_.front()) {
        block.endsPart = true;
        cuts_.pop_front();
    }
    return block;
}

} // namespace audiofile
