/*
 * Supplies the PulseAudio backend, with its default times, as the system's volume.
 */
#include "volume/PulseVolume.h"

namespace volume {

std::unique_ptr<VolumeBackend> makeSystemVolumeBackend() { return std::make_unique<PulseVolume>(); }

} // namespace volume
