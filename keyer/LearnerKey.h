#pragma once

#include "keyer/FistDecoder.h"
#include "keyer/KeyerSettings.h"
#include "keyer/PaddleKeyer.h"
#include "keyer/Sidetone.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brenoxex {

// The learner's key on the keyer's sample clock: the lines as they change, the paddle keyer that
// turns them into the sounded key, its sidetone and the decoder that reads it. Whoever carries
// the samples to the ear (a stream, or the silent clock) renders it block by block and says at
// which sample each change of the lines happened. Not thread-safe: its owner guards it.
class LearnerKey {
public:
    explicit LearnerKey(int sampleRate);

    // The lines are `lines` from sample `at` on (at least the next sample rendered; changes come
    // in order). True when this closes a line that was open: practice keying is to stop.
    bool setLines(int lines, std::uint64_t at);
    // The next out.size() samples: the sounded key's edges in them, the sidetone at `settings`
    // ("key_mode", "key_wpm", "tone_hz", "rise_ms"), the decoder fed up to their end.
    void render(std::span<float> out, const KeyerSettings& settings);
    std::uint64_t rendered() const { return rendered_; }
    // Anything may still happen without a change of the lines: a key or paddle down, an element
    // under way, a tone fading, or a character or word space not yet told by the silence.
    bool active() const;

    std::optional<int> takeCharacter() { return decoder_.takeCharacter(); }
    std::optional<KeyedElement> takeElement() { return decoder_.takeElement(); }

private:
    struct Change {
        int lines;
        std::uint64_t at;
    };
    void takeSettings(const KeyerSettings& settings);
    // Renders up to `until`, the keyer's edges on their samples.
    void renderUntil(std::uint64_t until, std::span<float> out, const KeyerSettings& settings);

    const int sampleRate_;
    PaddleKeyer paddle_;
    FistDecoder decoder_;
    Sidetone sidetone_;
    std::vector<Change> pending_;  // changes at or after rendered_, in order
    int lines_ = 0;                // as last reported
    std::uint64_t lateBy_ = 0;     // how late changes are heard since the last pause
    std::uint64_t lastChange_ = 0; // the sample the last change happened at
    std::uint64_t rendered_ = 0;
    std::uint64_t lastEdge_ = 0;
    bool everKeyed_ = false;
    double mode_ = 0;
    double wpm_ = 0;
};

} // namespace brenoxex
