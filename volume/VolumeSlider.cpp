#include "volume/VolumeSlider.h"

#include <QStyleOptionSlider>
#include <QStylePainter>

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {}

// Painted as the mirror image of the slider's range: the handle stands where it is, and the
// style's fill, which runs from the minimum's end, now runs from the silent end up to it.
void VolumeSlider::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    option.upsideDown = !option.upsideDown;
    option.sliderPosition = option.maximum - option.sliderPosition + option.minimum;
    option.sliderValue = option.maximum - option.sliderValue + option.minimum;
    painter.drawComplexControl(QStyle::CC_Slider, option);
}
