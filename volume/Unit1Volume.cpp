// The main window's volume bars.
#include "app/Unit1.h"
#include "ui_Unit1.h"
#include "volume/VolumeScales.h"

void TForm1::GetVolumeAtStart() {
    SavedWaveVolume = volume_->readWave();
    // Without a stream of our own there is nothing to show; a stream that starts later plays at
    // the server's volume, so the bar keeps its place.
    if (SavedWaveVolume)
        ui->TrackBarVolumeWave->setValue(volume::wavePositionFromLevels(*SavedWaveVolume));
    const std::uint16_t master = volume_->readMaster().value_or(0);
    setStatusText(QString::number(master));
    ui->TrackBarVolume->setValue(volume::mixerPositionFromMaster(master));
}

void TForm1::TrackBarVolumeChange() {
    volume_->writeMaster(volume::masterFromMixerPosition(ui->TrackBarVolume->value()));
}

void TForm1::TrackBarVolumeWaveChange() {
    const std::uint16_t level = volume::waveLevelFromPosition(ui->TrackBarVolumeWave->value());
    volume_->writeWave(volume::waveWordBothChannels(level));
}

void TForm1::RestoreWaveVolume() {
    // Levels that were never read are not put back: that would set an arbitrary volume.
    if (SavedWaveVolume)
        volume_->writeWave(volume::waveWord(*SavedWaveVolume));
}
