#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brenoxex {

// The learner's sidetone: a sine that sounds while the key is down. A mark's fall is not known
// when it rises, so every edge starts on the key's own edge and takes the rise time, raised
// cosine: the tone's first sample is the one the key closes on, and the half-amplitude points lie
// half an edge after the key's edges, so each mark keeps the key's exact length. A key released
// during the rise falls from the level it reached, without a step.
class Sidetone {
public:
    explicit Sidetone(int sampleRate);

    // From the next sample rendered on. The tone and the rise time are taken when a mark starts
    // from silence, never inside one.
    void setKey(bool down, double toneHz, double riseMs);
    // The next out.size() samples, peak amplitude `level` at key-down.
    void render(std::span<float> out, float level);
    // The key is up and its last fall has ended.
    bool silent() const { return !down_ && step_ == 0; }

private:
    const int sampleRate_;
    bool down_ = false;
    std::size_t step_ = 0;      // position on the edge: 0 silent … width full level
    std::vector<double> shape_; // the raised cosine, width + 1 values
    double phase_ = 0;          // radians
    double phaseStep_ = 0;      // radians per sample
};

} // namespace brenoxex
