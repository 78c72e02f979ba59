/*
 * Draws the last characters keyed as bars above the outlines of their ideal lengths, so that the
 * two rhythms can be compared by eye. The caller hands over characters already split and measured
 * in units; storing them schedules a repaint, and the paint event turns units into pixels. Nothing
 * is measured here.
 */
#include "sending/FistPicture.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

constexpr double kCharacterGapUnits = 3;

double laneUnits(const sending::PictureCharacter& character, bool ideal) {
    double units = 0;
    for (const sending::PicturePart& part : character)
        units += ideal ? part.idealUnits : part.units;
    return units;
}

} // namespace

TFistPicture::TFistPicture(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(60);
    setAccessibleName(tr("Marks and spaces of the last characters against the ideal"));
}

void TFistPicture::setCharacters(std::vector<sending::PictureCharacter> characters) {
    characters_ = std::move(characters);
    update();
}

QSize TFistPicture::sizeHint() const { return {480, 70}; }

// One scale for all characters: the widest of keyed and ideal, with a gap between characters.
void TFistPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (characters_.empty())
        return;
    // Stays above zero from here on, as each character adds at least its gap; an empty picture
    // would divide by zero below.
    double total = 0;
    for (const sending::PictureCharacter& character : characters_)
        total +=
            std::max(laneUnits(character, false), laneUnits(character, true)) + kCharacterGapUnits;
    // The 8 pixels are the margins, 4 on either side. An A keyed exactly is 5 units plus the gap
    // of 3, so at a width of 480 one unit gets 472 / 8 = 59 pixels.
    const double scale = (width() - 8) / total;
    const int laneHeight = std::max(8, (height() - 16) / 3);
    const QColor keyed = palette().color(QPalette::Text);
    const QColor ideal = palette().color(QPalette::Highlight);
    double x = 4;
    for (const sending::PictureCharacter& character : characters_) {
        double keyedAt = x;
        double idealAt = x;
        for (const sending::PicturePart& part : character) {
            if (part.mark) {
                painter.fillRect(QRectF(keyedAt, 4, part.units * scale, laneHeight), keyed);
                painter.setPen(ideal);
                painter.drawRect(
                    QRectF(idealAt, 8 + laneHeight, part.idealUnits * scale, laneHeight));
            }
            keyedAt += part.units * scale;
            idealAt += part.idealUnits * scale;
        }
        // Both lanes start the next character together, so a drift in one does not carry over.
        x = std::max(keyedAt, idealAt) + kCharacterGapUnits * scale;
    }
}
