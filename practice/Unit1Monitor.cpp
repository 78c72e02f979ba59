// The keyer buffer monitor of group 4.
#include "app/TextControls.h"
#include "app/Unit1.h"
#include "keyer/brenoxex.h"
#include "practice/BufferMonitor.h"
#include "ui_Unit1.h"

void TForm1::Button1Click() {
    // Collected first and shown once: the buffer may hold a million symbols.
    std::u16string taken;
    int symbol = 0;
    do {
        symbol = _BrenoxGetSymFromTxBuffer();
        taken += practice::monitorText(symbol);
    } while (symbol != -1);
    appendMemoText(*ui->Memo2, taken);
    setStatusText(QStringLiteral("txsym = %1").arg(symbol));
}

void TForm1::Button2Click() {
    appendMemoText(*ui->Memo2, practice::monitorText(_BrenoxGetSymFromRxBuffer()));
}
