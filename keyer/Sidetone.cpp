/*
 * Sounds a hand-keyed tone whose key may change at any moment. setKey records the key's state, and
 * render moves an index one step per sample up or down a table of raised-cosine amplitudes, so a
 * key let go halfway through the rise falls from the amplitude reached, without a jump.
 */
#include "keyer/Sidetone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brenoxex {

Sidetone::Sidetone(int sampleRate) : sampleRate_(sampleRate) {}

void Sidetone::setKey(bool down, double toneHz, double riseMs) {
    // Pitch and edge length change only from silence: a new table under a sounding tone would make
    // step_ mean another amplitude.
    if (down && silent()) {
        const auto width =
            static_cast<std::size_t>(std::max(1.0, std::round(riseMs * sampleRate_ / 1000)));
        // Both ends count: 240 steps need 241 entries, from 0 to full amplitude.
        if (shape_.size() != width + 1) {
            shape_.resize(width + 1);
            for (std::size_t k = 0; k <= width; ++k)
                shape_[k] = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(k) /
                                                 static_cast<double>(width));
        }
        phaseStep_ = 2 * std::numbers::pi * toneHz / sampleRate_;
        phase_ = 0;
    }
    down_ = down;
}

void Sidetone::render(std::span<float> out, float level) {
    const std::size_t width = shape_.empty() ? 0 : shape_.size() - 1;
    for (float& sample : out) {
        if (down_ && step_ < width)
            ++step_;
        else if (!down_ && step_ > 0)
            --step_;
        if (step_ == 0) {
            sample = 0.0f;
            continue;
        }
        phase_ += phaseStep_;
        if (phase_ > 2 * std::numbers::pi)
            phase_ -= 2 * std::numbers::pi;
        sample = static_cast<float>(level * shape_[step_] * std::sin(phase_));
    }
}

} // namespace brenoxex
