/*
 * Builds the two sliders in a window, connects their moves to the volume bars and then lets the
 * bars read the backend, so a finished object has already done its start-up reads and writes.
 */
#pragma once

#include "volume/VolumeBars.h"
#include "volume/VolumeScales.h"
#include "volume/VolumeSlider.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QWidget>

// The two bars as the main window has them (loudest at the top, position 0), driving a backend.
struct VolumeBarsSetup {
    explicit VolumeBarsSetup(std::unique_ptr<volume::VolumeBackend> backend)
        : bars(mixer, wave, std::move(backend), [this](const QString& text) { status = text; }) {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(&mixer);
        layout->addWidget(&wave);
        // The ranges must come before readAtStart(), because a slider clamps its value and stops
        // at 99 by default.
        mixer.setRange(0, volume::kMixerBottom);
        wave.setRange(0, volume::kWaveBottom);
        for (QSlider* bar : {&mixer, &wave}) {
            bar->setInvertedAppearance(true);
            bar->setInvertedControls(true);
        }
        volume::onBarMoved(mixer, &window, [this] { bars.mixerMoved(); });
        volume::onBarMoved(wave, &window, [this] { bars.waveMoved(); });
        bars.readAtStart();
    }

    // Members are destroyed in reverse order: `bars` before the sliders it refers to, and the
    // sliders before `window`, their parent, which would otherwise delete them itself.
    QWidget window;
    VolumeSlider mixer;
    VolumeSlider wave;
    QString status;
    volume::VolumeBars bars;
};
