// The main window's senders: groups of fields 1 and 2, free text of field 3.
#include "app/TextControls.h"
#include "app/Unit1.h"
#include "keyer/brenoxex.h"
#include "practice/CountText.h"
#include "practice/FreeText.h"
#include "practice/GroupComposer.h"
#include "transceiver/Unit3.h"
#include "ui_Unit1.h"

namespace {

void putSymbol(std::uint8_t symbol) { _BrenoxPutSymToTxBuffer(symbol); }

} // namespace

void TForm1::preSendSwitch() {
    if (transceiver_)
        transceiver_->preSendSwitch();
}

void TForm1::sendGroups(const QSpinBox& count, const QLineEdit& set) {
    // The transceiver is switched before any symbol reaches the keyer's buffer.
    preSendSwitch();
    // Text that is no whole number reads as 0, and the composer still sends one group for 0 or
    // less.
    const int groups = practice::readCount(toU16(count.cleanText()));
    const std::u16string characters = toU16(set.text());
    auto draw = practice::RandomDraw::seededFromClock();
    practice::composeGroups(groups, characters, groupSeparator(), draw, putSymbol);
}

void TForm1::ButtonStart5Click() { sendGroups(*ui->SpinEdit1, *ui->EditSym); }

void TForm1::ButtonStart2Click() { sendGroups(*ui->SpinEdit2, *ui->EditSym2); }

void TForm1::ButtonStart3Click() {
    preSendSwitch();
    const bool framed = ui->CheckBoxIncStart->isChecked() || ui->CheckBoxIncEnd->isChecked();
    // The framed text replaces the memo's content, so a further click with the opener's box still
    // ticked puts another opener before the first: "vvv * abc" becomes "vvv * vvv * abc".
    if (framed)
        setMemoText(*ui->Memo1,
                    practice::frameFreeText(memoText(*ui->Memo1), ui->CheckBoxIncStart->isChecked(),
                                            ui->CheckBoxIncEnd->isChecked()));
    // Read after the framing, so the keyed symbols and the reported count both include the frame:
    // "abc" with both boxes ticked counts 6 + 3 + 2 = 11.
    const std::u16string text = memoText(*ui->Memo1);
    for (char16_t unit : text)
        putSymbol(practice::symbolOf(unit));
    setStatusText(toQString(practice::transferStatus(text.size(), practice::countLines(text))));
}

void TForm1::MemoClearClick() { ui->Memo1->clear(); }

void TForm1::EraseWindow1Click() { ui->Memo1->clear(); }
