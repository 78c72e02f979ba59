#pragma once

#include "sending/SendingRules.h"

#include <QWidget>

// The last characters keyed, each as two lanes: the marks and spaces as keyed above, the ideal
// lengths at the measured speed below, so that a long dah or a short space shows at a glance.
class TFistPicture : public QWidget {
    Q_OBJECT
public:
    explicit TFistPicture(QWidget* parent = nullptr);
    void setCharacters(std::vector<sending::PictureCharacter> characters);
    const std::vector<sending::PictureCharacter>& characters() const { return characters_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<sending::PictureCharacter> characters_;
};
