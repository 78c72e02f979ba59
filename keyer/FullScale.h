#pragma once

#include <span>

namespace brenoxex {

// Clips each sample to [-1, 1]. The samples must be finite.
void holdWithinFullScale(std::span<float> samples);

} // namespace brenoxex
