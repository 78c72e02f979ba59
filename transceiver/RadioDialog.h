#pragma once

#include "transceiver/HamlibModels.h"
#include "transceiver/RadioSettings.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TRadioDialog;
}

// The radio's settings for a radio reached through Hamlib: its serial rate, how transmit is
// switched, and whether practice is keyed by the radio's own keyer. It edits a plain value: the
// caller hands the settings in and takes them back once the dialog is accepted.
class TRadioDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRadioDialog(QWidget* parent = nullptr);
    ~TRadioDialog() override;

    // The model the settings are for (none for "Kenwood"): its default rate and whether it has a
    // keyer of its own are shown.
    void setModel(const std::optional<transceiver::HamlibModel>& model, int defaultRate);
    void setSettings(const transceiver::RadioSettings& settings);
    transceiver::RadioSettings settings() const;

private:
    const std::unique_ptr<Ui::TRadioDialog> ui;
};
