#pragma once

#include "selection/PracticeFields.h"
#include "volume/VolumeBackend.h"

#include <QMainWindow>

#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}
namespace practice {
class PracticeDesk;
}
namespace volume {
class VolumeBars;
}
class QLineEdit;
class TFormSelection;
class TTransceiverWindow;

// The main window. It owns the practice fields, the buffer monitor and the volume bars; each
// handler, named after the event it serves, hands the work to the room it belongs to.
class TForm1 : public QMainWindow, public selection::PracticeFields {
    Q_OBJECT
public:
    // Creating the window runs FormCreate: the keyer exchange is opened and the volumes are read
    // through `volume`.
    explicit TForm1(std::unique_ptr<volume::VolumeBackend> volume, QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows the main window opens. Either may be missing (tests): its menu item then does
    // nothing.
    void connectPeers(TFormSelection* selection, TTransceiverWindow* transceiver);
    // Runs first in every send, e.g. switching the radio to transmit; an error it raises ends the
    // send before anything is keyed.
    void setBeforeSend(std::function<void()> beforeSend);

    void setStatusText(const QString& text);
    QString statusText() const;

    // The practice fields, for the selection window.
    QString characterSet(int field) const override;
    void setCharacterSet(int field, const QString& characters) override;
    void setFreeText(std::u16string_view text) override;
    std::u16string groupSeparator() const override;

    // Application frame.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void Exit1Click();
    void Help1Click();
    void About1Click();
    // Practice text.
    void ButtonStart5Click();
    void ButtonStart2Click();
    void ButtonStart3Click();
    void MemoClearClick();
    void EraseWindow1Click();
    void SetSessionClick(std::size_t session);
    void ClearSetSessionChecked();
    void Delimiter1Click();
    void Button1Click();
    void Button2Click();
    // Character selection and transceiver.
    void PopupMenu1Popup(QLineEdit* field);
    void TransceiverClick();
    // Sound volume.
    void GetVolumeAtStart();
    void TrackBarVolumeChange();
    void TrackBarVolumeWaveChange();
    void RestoreWaveVolume();

    // The outer size (frame included) the window never goes below.
    static constexpr int kMinimumOuterWidth = 480;
    static constexpr int kMinimumOuterHeight = 285;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    void adoptFrame();

    const std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<practice::PracticeDesk> practice_;
    std::unique_ptr<volume::VolumeBars> volume_;
    std::function<void()> beforeSend_;
    TFormSelection* selection_ = nullptr;
    TTransceiverWindow* transceiver_ = nullptr;
    QString helpFile_;
    bool shownOnce_ = false;
    QSize knownFrame_{-1, -1};
};
