#pragma once

#include "volume/VolumeBackend.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TForm1;
}
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class TFormSelection;
class TTransceiverWindow;

// The main window. Its controls are the program's data model: the other windows read and write
// them through `ui`, as the handlers here do. The handlers keep the names of the events they
// serve and live in the folder of their subsystem.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Creating the window runs FormCreate: the keyer exchange is opened and the volumes are read
    // through `volume`.
    explicit TForm1(std::unique_ptr<volume::VolumeBackend> volume, QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows whose actions the main window runs.
    void connectPeers(TFormSelection* selection, TTransceiverWindow* transceiver);

    const std::unique_ptr<Ui::TForm1> ui;
    // The text put between groups and words while Delimiter1 is checked.
    QString Delimiter;

    // What stands between groups and words now: " ", or the delimiter framed in spaces.
    std::u16string groupSeparator() const;
    void setStatusText(const QString& text);
    QString statusText() const;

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
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    void sendGroups(const QSpinBox& count, const QLineEdit& set);
    void preSendSwitch();
    void adoptFrame();

    std::unique_ptr<volume::VolumeBackend> volume_;
    std::optional<volume::WaveLevels> SavedWaveVolume;
    TFormSelection* selection_ = nullptr;
    TTransceiverWindow* transceiver_ = nullptr;
    QString helpFile_;
    bool shownOnce_ = false;
    QSize knownFrame_{-1, -1};
};
