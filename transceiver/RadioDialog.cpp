/*
 * Shows a RadioSettings value in the form's widgets and reads it back from there; no copy is kept
 * beside them. Setting a model rebuilds the rate list, so the settings are read first and put back
 * afterwards. A rate row carries its number as item data, with 0 for the model's default, while
 * the transmit switch travels as the text of its box.
 */
#include "transceiver/RadioDialog.h"

#include "ui_RadioDialog.h"

TRadioDialog::TRadioDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TRadioDialog>()) {
    ui->setupUi(this);
    connect(ui->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setModel(std::nullopt, 0);
}

TRadioDialog::~TRadioDialog() = default;

void TRadioDialog::setModel(const std::optional<transceiver::HamlibModel>& model, int defaultRate) {
    // Read before the list is cleared: clearing drops the selected row, and the rate would then
    // come back as 0.
    const transceiver::RadioSettings kept = settings();
    ui->LabelModel->setText(model ? QString::fromStdString(model->name())
                                  : QStringLiteral("Kenwood: these settings apply to radios "
                                                   "reached through Hamlib"));
    ui->ComboBoxSerialRate->clear();
    ui->ComboBoxSerialRate->addItem(defaultRate > 0
                                        ? QStringLiteral("model default (%1)").arg(defaultRate)
                                        : QStringLiteral("model default"),
                                    0);
    for (int rate : transceiver::serialRates())
        ui->ComboBoxSerialRate->addItem(QString::number(rate), rate);
    const bool keys = !model || model->sendsMorse;
    ui->LabelRadioKeyer->setText(
        keys ? QString()
             : QStringLiteral("This model has no keyer Hamlib can drive: the program keys."));
    ui->LabelRadioKeyer->setVisible(!keys);
    setSettings(kept);
}

void TRadioDialog::setSettings(const transceiver::RadioSettings& settings) {
    // A rate the list lacks finds no row (-1) and falls to row 0: after 14400 goes in, settings()
    // gives back 0, the model's default.
    const int rateRow = ui->ComboBoxSerialRate->findData(settings.serialRate);
    ui->ComboBoxSerialRate->setCurrentIndex(rateRow >= 0 ? rateRow : 0);
    ui->ComboBoxTransmitSwitch->setCurrentText(
        QString::fromLatin1(transceiver::transmitSwitchName(settings.transmit)));
    ui->CheckBoxRadioKeyer->setChecked(settings.radioKeysPractice);
}

transceiver::RadioSettings TRadioDialog::settings() const {
    transceiver::RadioSettings settings;
    settings.serialRate = ui->ComboBoxSerialRate->currentData().toInt();
    // Text that names no switch counts as CAT.
    settings.transmit =
        transceiver::transmitSwitchNamed(ui->ComboBoxTransmitSwitch->currentText().toStdString())
            .value_or(transceiver::TransmitSwitch::Cat);
    settings.radioKeysPractice = ui->CheckBoxRadioKeyer->isChecked();
    return settings;
}
