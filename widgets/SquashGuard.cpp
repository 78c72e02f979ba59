/*
 * Watches a box's resize events, compares its height with the one needed when the watch began, and
 * shows or hides the widgets throughout its nested layouts.
 */
#include "widgets/SquashGuard.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace {

class SquashGuard final : public QObject {
public:
    // As a child of the box, the guard is deleted with it, so it needs no other owner.
    SquashGuard(QWidget& box, int neededHeight)
        : QObject(&box), box_(box), neededHeight_(neededHeight) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            showContents(box_.height() >= neededHeight_);
        return QObject::eventFilter(watched, event);
    }

private:
    void showContents(bool shown) {
        // The box must have a layout by its first resize.
        QLayout& layout = *box_.layout();
        for (int i = 0; i < layout.count(); ++i)
            setShown(*layout.itemAt(i), shown);
    }
    // Spacers are neither widget nor layout and are passed over.
    static void setShown(QLayoutItem& item, bool shown) {
        if (QWidget* widget = item.widget())
            widget->setVisible(shown);
        else if (QLayout* inner = item.layout())
            for (int i = 0; i < inner->count(); ++i)
                setShown(*inner->itemAt(i), shown);
    }

    QWidget& box_;
    const int neededHeight_;
};

} // namespace

void hideContentsWhileSquashed(QWidget& box) {
    // Measured while everything inside is still shown.
    box.installEventFilter(new SquashGuard(box, box.minimumSizeHint().height()));
}
