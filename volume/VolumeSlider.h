#pragma once

#include <QSlider>

// A volume bar whose positions run from the loudest at the top (position 0) to silence at the
// bottom, and whose filled part stands for the volume: full at the top, empty at the bottom. A
// plain slider with those positions would fill from the top and look empty when loudest.
class VolumeSlider : public QSlider {
    Q_OBJECT
public:
    explicit VolumeSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
