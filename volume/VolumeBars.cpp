#include "volume/VolumeBars.h"

#include "volume/VolumeScales.h"

#include <QSlider>

namespace volume {

void onBarMoved(QSlider& bar, QObject* context, std::function<void()> handler) {
    QObject::connect(&bar, &QSlider::valueChanged, context, [handler] { handler(); });
    // A user's step that ends where it started (a step past the end, Home at the top) changes
    // no value, yet it is a move and writes the volume again. When the action lands elsewhere,
    // the value change that follows it writes.
    QObject::connect(&bar, &QSlider::actionTriggered, context, [&bar, handler](int action) {
        if (action != QAbstractSlider::SliderNoAction && bar.sliderPosition() == bar.value())
            handler();
    });
}

VolumeBars::VolumeBars(QSlider& mixer, QSlider& wave, std::unique_ptr<VolumeBackend> backend,
                       std::function<void(const QString&)> showStatus)
    : mixer_(mixer), wave_(wave), backend_(std::move(backend)), showStatus_(std::move(showStatus)) {
}

void VolumeBars::readAtStart() {
    savedWave_ = backend_->readWave();
    // Without a stream of our own there is nothing to show; a stream that starts later plays at
    // the server's volume, so the bar keeps its place.
    if (savedWave_)
        wave_.setValue(wavePositionFromLevels(*savedWave_));
    const std::uint16_t master = backend_->readMaster().value_or(0);
    showStatus_(QString::number(master));
    mixer_.setValue(mixerPositionFromMaster(master));
}

void VolumeBars::mixerMoved() { backend_->writeMaster(masterFromMixerPosition(mixer_.value())); }

void VolumeBars::waveMoved() {
    backend_->writeWave(waveWordBothChannels(waveLevelFromPosition(wave_.value())));
}

void VolumeBars::restoreWave() {
    // Levels that were never read are not put back: that would set an arbitrary volume.
    if (savedWave_)
        backend_->writeWave(waveWord(*savedWave_));
}

} // namespace volume
