#pragma once

#include "volume/VolumeBackend.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSlider;

namespace volume {

// Runs `handler` once for every move of `bar`: a value set by code, or a step of the user's,
// even one that leaves the bar where it was.
void onBarMoved(QSlider& bar, QObject* context, std::function<void()> handler);

// The two volume bars: "Mixer" sets the master volume, "Wave" this program's own sound. The
// wave volume found at start is put back at the end.
class VolumeBars {
public:
    VolumeBars(QSlider& mixer, QSlider& wave, std::unique_ptr<VolumeBackend> backend,
               std::function<void(const QString&)> showStatus);

    // Moves both bars to the volumes found and shows the master volume.
    void readAtStart();
    void mixerMoved();
    void waveMoved();
    void restoreWave();

private:
    QSlider& mixer_;
    QSlider& wave_;
    std::unique_ptr<VolumeBackend> backend_;
    std::function<void(const QString&)> showStatus_;
    std::optional<WaveLevels> savedWave_;
};

} // namespace volume
