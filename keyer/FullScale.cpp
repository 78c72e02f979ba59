#include "keyer/FullScale.h"

#include <algorithm>

namespace brenoxex {

// Built without NaNs or signed zeros to honour (the samples are finite, and a clipped sample's
// sign of zero is inaudible): the compiler can then clip with min and max instructions, several
// samples at a time, instead of a compare and two selects each.
void holdWithinFullScale(std::span<float> samples) {
    float* __restrict sample = samples.data();
    for (std::size_t i = 0; i < samples.size(); ++i)
        sample[i] = std::min(1.0f, std::max(-1.0f, sample[i]));
}

} // namespace brenoxex
